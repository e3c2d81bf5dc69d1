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
                      ReportCase{"\x1b[3;4", std::nullopt, "\x1b[3;4"}, ReportCase{"", std::nullopt, ""},
                      // the largest number taken, and one digit past it
                      ReportCase{"\x1b[10000;5R", std::pair{10000, 5}, ""},
                      ReportCase{"\x1b[100000;5R", std::nullopt, "\x1b[100000;5R"}));

struct AttributesCase {
    const char* bytes;
    bool found;
    const char* left;
};

class AttributesAnswer : public ::testing::TestWithParam<AttributesCase> {};

TEST_P(AttributesAnswer, IsCutOutFromAmongTheKeys) {
    std::string bytes = GetParam().bytes;
    EXPECT_EQ(take_attributes_answer(bytes), GetParam().found) << ::testing::PrintToString(GetParam().bytes);
    EXPECT_EQ(bytes, GetParam().left);
}

// As terminals answer: a VT101's "no options" is a 0, the Linux console's
// is one number, xterm's a long list, and a parameter may be left out as
// ECMA-48 lets it be; keys around them stay.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributesAnswer,
    ::testing::Values(AttributesCase{"\x1b[?1;0c", true, ""}, AttributesCase{"a\x1b[?0cb", true, "ab"},
                      AttributesCase{"\x1b[?6c", true, ""}, AttributesCase{"x\x1b[?cy", true, "xy"},
                      AttributesCase{"\x1b[?1;2c\x1b[A", true, "\x1b[A"},
                      AttributesCase{"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, ""},
                      AttributesCase{"\x1b[?1;2", false, "\x1b[?1;2"}, AttributesCase{"\x1b[1;2c", false, "\x1b[1;2c"},
                      AttributesCase{"\x1b[?1:2c", false, "\x1b[?1:2c"},
                      // another sequence of the same lead, first at the start
                      AttributesCase{"\x1b[?1h\x1b[?62;22c", true, "\x1b[?1h"}));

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

// Only the answers still due are cut out, each once; keys and answers not
// due stay.
TEST(LateAnswers, OnlyThoseDueAreCutOut) {
    std::string bytes = "a\x1b[?62;22c\x1b[4;2Rb\x1b[5;5R";
    LateAnswers due{.report = true, .attributes = false};
    cut_late_answers(bytes, due);
    EXPECT_EQ(bytes, "a\x1b[?62;22cb\x1b[5;5R");
    EXPECT_FALSE(due.any());

    LateAnswers both{.report = true, .attributes = true};
    std::string part = "\x1b[?62;22c";
    cut_late_answers(part, both);
    EXPECT_EQ(part, "");
    EXPECT_TRUE(both.report);
    EXPECT_FALSE(both.attributes);
}

}  // namespace
}  // namespace ktrl
