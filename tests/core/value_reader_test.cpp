/*
 * Checks read_one_value against a table of input lines, where a row tells whether a value is read
 * and which text comes out.
 */
#include "core/value_reader.h"

#include <gtest/gtest.h>

namespace ktrl {
namespace {

struct ValueCase {
    const char* line;
    bool reads;
    const char* value;
};

class ReadOneValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadOneValue, FollowsTheRules) {
    const ValueCase c = GetParam();
    const auto value = read_one_value(c.line);
    // Fatal, so that a missing value ends the test before the dereference below.
    ASSERT_EQ(value.has_value(), c.reads) << "[" << c.line << "]";
    if (c.reads) {
        EXPECT_EQ(*value, c.value) << "[" << c.line << "]";
    }
}

// Blanks around a bare value are dropped, but those after an opening quote stay, even if it is
// never closed. After a closing quote only blanks may follow, and a comma is refused unless
// quoted.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOneValue,
    ::testing::Values(ValueCase{"", true, ""}, ValueCase{"     ", true, ""}, ValueCase{"q", true, "q"},
                      ValueCase{"  q  ", true, "q"}, ValueCase{"\"q\"", true, "q"}, ValueCase{"q,", false, ""},
                      ValueCase{"1.0, 1.1", false, ""}, ValueCase{"\"1.0, 1.1\"", true, "1.0, 1.1"},
                      ValueCase{"  \" spaced \"  ", true, " spaced "}, ValueCase{"\"unclosed  ", true, "unclosed  "},
                      ValueCase{"\"closed\"x", false, ""}, ValueCase{"\"closed\" x", false, ""},
                      ValueCase{"\"closed\",", false, ""}, ValueCase{"say \"hi\" there", true, "say \"hi\" there"},
                      ValueCase{"C:\\KAPOST\\KAPOST.LOG", true, "C:\\KAPOST\\KAPOST.LOG"},
                      ValueCase{"1:234/567", true, "1:234/567"}, ValueCase{"MiXeD Case ", true, "MiXeD Case"},
                      ValueCase{",", false, ""}, ValueCase{"\"\"", true, ""}));

}  // namespace
}  // namespace ktrl
