#include "core/cursor_report.h"

#include <gtest/gtest.h>

namespace ktrl {
namespace {

struct ReportCase {
    const char* bytes;
    std::optional<std::pair<int, int>> position;
    const char* left;  // what stays, typed keys among it
};

class CursorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorReport, IsCutOutFromAmongTheKeys) {
    std::string bytes = GetParam().bytes;
    EXPECT_EQ(take_cursor_report(bytes), GetParam().position) << GetParam().bytes;
    EXPECT_EQ(bytes, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorReport,
    ::testing::Values(ReportCase{"\x1b[12;34R", std::pair{12, 34}, ""},
                      ReportCase{"ab\x1b[1;1Rcd", std::pair{1, 1}, "abcd"},
                      ReportCase{"\x1b[A\x1b[5;6R", std::pair{5, 6}, "\x1b[A"},  // an arrow key before it
                      ReportCase{"\x1b[;R", std::pair{0, 0}, ""}, ReportCase{"\x1b[5R", std::nullopt, "\x1b[5R"},
                      ReportCase{"\x1b[1;2;3R", std::nullopt, "\x1b[1;2;3R"},
                      ReportCase{"\x1b[3;4", std::nullopt, "\x1b[3;4"}, ReportCase{"", std::nullopt, ""}));

// The attributes question goes with the cursor question for as long as the
// terminal answers both; one that reports the cursor alone is asked for that
// alone, and one that answers nothing is not asked again.
TEST(CursorQuestions, FollowWhatTheTerminalAnswers) {
    CursorQuestions asked;
    EXPECT_EQ(asked.questions(), "\x1b[6n\x1b[c");
    asked.answered({std::pair{3, 1}, true});
    EXPECT_TRUE(asked.fenced());
    asked.answered({std::pair{3, 1}, false});
    EXPECT_EQ(asked.questions(), "\x1b[6n");
    EXPECT_FALSE(asked.fenced());
    asked.answered({std::pair{9, 4}, true});
    EXPECT_EQ(asked.questions(), "\x1b[6n");
    asked.answered({std::nullopt, false});
    EXPECT_EQ(asked.questions(), "");

    CursorQuestions silent;
    silent.answered({std::nullopt, false});
    EXPECT_EQ(silent.questions(), "");
}

}  // namespace
}  // namespace ktrl
