// Keys typed as terminals send them on the wire, on the menu question, and
// the edit the key table gives each: the expected line is written here, not
// worked out with the program's own decoder.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

using namespace std::string_view_literals;

constexpr int kAnswerRow = 5;
constexpr int kAnswerColumn = 71;

struct WireCase {
    const char* what;
    const char* term;
    std::string_view typed;     // the bytes the terminal sends
    std::string_view expected;  // the answer as the key table edits it, and the blanks after it
};

class KeysOnTheWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(KeysOnTheWire, EditAsTheKeyTableSays) {
    const WireCase& c = GetParam();
    WorkDir dir;
    RunOptions options;
    options.env = {std::string("TERM=") + c.term};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(kAnswerRow, 5, kMenu)) << c.what;
    run.send(c.typed);
    EXPECT_TRUE(run.wait_for_text(kAnswerRow, kAnswerColumn, c.expected, 5s)) << c.what;
    run.send("\x15q\r");  // Ctrl-U clears the answer
    EXPECT_EQ(run.wait_exit(), 0) << c.what;
    EXPECT_TRUE(run.terminal_settings_unchanged()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Families, KeysOnTheWire,
                         ::testing::Values(
                             // PuTTY as it comes announces xterm; in application cursor mode its
                             // arrows are SS3 D and SS3 C, its Ctrl-arrows CSI D and CSI C.
                             WireCase{"PuTTY Ctrl-Left", "xterm", "one two\x1b[DX"sv, "one Xwo  "sv},
                             WireCase{"PuTTY Ctrl-Right", "xterm", "one two\x1bOH\x1b[CX"sv, "one Xwo  "sv},
                             WireCase{"PuTTY Left", "xterm", "one two\x1bODX"sv, "one twX  "sv},
                             WireCase{"PuTTY's own entry, Ctrl-Left", "putty", "one two\x1b[DX"sv, "one Xwo  "sv},
                             // DOS-style terminals send a NUL and the scan code.
                             WireCase{"ansi.sys Home", "ansi.sys", "abc\0GX"sv, "Xbc  "sv},
                             WireCase{"ansi.sys Left", "ansi.sys", "abc\0KX"sv, "abX  "sv},
                             WireCase{"ansi.sys End", "ansi.sys", "abc\0G\0OX"sv, "abcX  "sv},
                             WireCase{"ansi.sys Del", "ansi.sys", "abc\0G\0S"sv, "bc  "sv},
                             WireCase{"ansi.sys Ctrl-Left", "ansi.sys", "one two\0sX"sv, "one Xwo  "sv},
                             WireCase{"ansi.sys Ctrl-End", "ansi.sys", "abc\0K\0K\0uX"sv, "aX  "sv},
                             WireCase{"ansi.sys Up rings the bell", "ansi.sys", "abc\0HX"sv, "abcX  "sv},
                             WireCase{"emx Right at the end adds a space", "emx-base", "ab\0MX"sv, "ab X  "sv},
                             // cons25: Backspace sends ^H and Del sends DEL.
                             WireCase{"cons25 Del", "cons25", "abc\x1b[D\x1b[D\x7f"sv, "ac  "sv},
                             WireCase{"cons25 Backspace", "cons25", "abc\x08"sv, "ab  "sv},
                             // xterm: DEL is Backspace.
                             WireCase{"xterm Backspace", "xterm-256color", "abc\x1bOD\x7f"sv, "ac  "sv}));

}  // namespace
}  // namespace ktrl::testing
