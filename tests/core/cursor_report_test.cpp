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

}  // namespace
}  // namespace ktrl
