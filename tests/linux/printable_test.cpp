// A name from the environment as a refusal shows it: printable ASCII as it
// is, every other byte and the backslash as \xNN in lower-case hex, so that
// the message cannot act on the terminal that shows it and reads back
// unambiguously.
#include <gtest/gtest.h>

#include <string>

#include "linux/terminfo.h"

namespace ktrl {
namespace {

TEST(Printable, EscapesAllButPrintableAscii) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"xterm-256color", "xterm-256color"},
        {" !~", " !~"},
        {"a\\b", "a\\x5cb"},
        {std::string("\x00\x1f\x7f\x80\xff", 5), R"(\x00\x1f\x7f\x80\xff)"},
        {"xterm\x1b]0;PWNED\a\x1b[2J", R"(xterm\x1b]0;PWNED\x07\x1b[2J)"},
        {"\x9b"
         "2J",
         "\\x9b2J"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.name), c.shown) << ::testing::PrintToString(c.name);
}

}  // namespace
}  // namespace ktrl
