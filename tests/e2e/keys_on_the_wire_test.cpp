// Keys typed as terminals send them on the wire, on the menu question, and
// the edit the key table gives each: the expected line is written here, not
// worked out with the program's own decoder.
#include <gtest/gtest.h>

#include <cstdlib>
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
                             WireCase{"a BBS client's PC keyboard mode under ansi", "ansi", "abc\0K\0K\0SX"sv,
                                      "aX  "sv},
                             WireCase{"xterm Ctrl-2 rings the bell", "xterm-256color", "ab\0"sv, "ab  "sv},
                             // cons25: Backspace sends ^H and Del sends DEL.
                             WireCase{"cons25 Del", "cons25", "abc\x1b[D\x1b[D\x7f"sv, "ac  "sv},
                             WireCase{"cons25 Backspace", "cons25", "abc\x08"sv, "ab  "sv},
                             // xterm: DEL is Backspace.
                             WireCase{"xterm Backspace", "xterm-256color", "abc\x1bOD\x7f"sv, "ac  "sv}));

// On 80 by 24, PuTTY's and xterm's own size, the terminal's last row shows
// row 24 while the key line is off: a question that refused answers have
// moved down there is seen with what is typed, and the cursor stands on it.
// Ctrl-T puts the key line there, and takes it away again.
TEST(EightyByTwentyFour, AQuestionOnRow24IsNeverTypedBlind) {
    WorkDir dir;
    RunOptions options;
    options.rows = 24;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(kAnswerRow, 5, kMenu));
    // Each refused answer asks again three rows lower: 8, 11, ... 23, then 24.
    for (int refused = 0; refused < 7; ++refused) run.send("a,b\r");
    ASSERT_TRUE(run.wait_for_text(24, 1, kMenu));
    run.send("xyz");
    const int entry = static_cast<int>(kMenu.size()) + 1;
    EXPECT_TRUE(run.wait_for_text(24, entry, "xyz "));
    EXPECT_TRUE(
        run.wait_for([&](const Emulator& e) { return e.cursor_row() == 24 && e.cursor_column() == entry + 3; }));
    run.send("\x14");  // Ctrl-T
    EXPECT_TRUE(run.wait_for_text(24, 1, "1       2       3"));
    run.send("\x14");
    EXPECT_TRUE(run.wait_for_text(24, 1, std::string(kMenu) + "xyz "));
    run.send("\x15q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

// Typed bytes are read in the set the locale names, on an entry that
// declares UTF-8 (U8#1: linux, putty) too; C and POSIX name no set, and
// there such an entry keeps UTF-8. What code page 437 lacks rings the bell.
// The first answer is filed in code page 437.
struct LocaleCase {
    const char* term;
    const char* locale;  // made here with localedef, or C
    const char* charmap;
    std::string_view typed;  // in the locale's bytes
    std::string_view filed;  // KATREL.CFG's first line
    std::string_view echo;   // how the terminal is sent the answer
};

class TypedOnAUtf8Entry : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(TypedOnAUtf8Entry, IsReadAsTheLocaleSays) {
    const LocaleCase& c = GetParam();
    WorkDir locales;
    RunOptions options;
    const std::string locale(c.locale);
    if (locale != "C") {
        const std::string make = "localedef -f " + std::string(c.charmap) + " -i " + locale.substr(0, 5) + " " +
                                 locales.path() + "/" + locale + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no " << locale << " locale can be made here";
    }
    options.env = {"LOCPATH=" + locales.path(), "LC_ALL=" + locale, "LANG=" + locale, std::string("TERM=") + c.term};
    WorkDir dir;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_raw_mode());
    run.settle(200ms);
    run.send("c\r");
    run.settle(200ms);
    const std::size_t before = run.output().size();
    run.send(c.typed);
    run.settle(200ms);
    EXPECT_NE(run.output().find(c.echo, before), std::string::npos) << c.term << " " << locale;
    run.send("\r\r\r\r\r\r\r\r");
    EXPECT_EQ(run.wait_exit(), 0) << c.term << " " << locale;
    const std::string file = dir.files()["KATREL.CFG"];
    EXPECT_EQ(file.substr(0, file.find("\r\n")), c.filed) << c.term << " " << locale;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TypedOnAUtf8Entry,
    ::testing::Values(LocaleCase{"linux", "en_US.ISO-8859-1", "ISO-8859-1", "Caf\xe9"sv, "Caf\x82"sv, "Caf\xe9"sv},
                      // Latin-1's no-break space is code page 437's 255, both ways.
                      LocaleCase{"linux", "en_US.ISO-8859-1", "ISO-8859-1", "a\xa0z"sv, "a\xffz"sv, "a\xa0z"sv},
                      // The set's last byte, y with diaeresis, is code page 437's 152.
                      LocaleCase{"linux", "en_US.ISO-8859-1", "ISO-8859-1", "a\xffz"sv, "a\x98z"sv, "a\xffz"sv},
                      LocaleCase{"putty", "ru_RU.KOI8-R", "KOI8-R",
                                 "ab\xc4"
                                 "c \x80"sv,
                                 "abc \xc4"sv, "\a"sv},
                      LocaleCase{"linux", "C", "", "Caf\xc3\xa9"sv, "Caf\x82"sv, "Caf\xc3\xa9"sv}));

}  // namespace
}  // namespace ktrl::testing
