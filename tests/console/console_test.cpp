// The console's string functions on their own.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

namespace ktrl {
namespace {

// A run of a character as the code page has it: the low byte of the code,
// and none at all for a count of 0.
TEST(RepeatChar, CountCopiesOfTheCodesLowByte) {
    EXPECT_EQ(repeat_char(0, 'x'), "");
    EXPECT_EQ(repeat_char(1, 220), "\xDC");
    EXPECT_EQ(repeat_char(3, 0x141), "AAA");
}

}  // namespace
}  // namespace ktrl
