// The terminals and locales beyond the default xterm-256color in UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

#include "support/harness.h"
#include "support/texts.h"
#include "support/wrap_at_once.h"

namespace ktrl::testing {
namespace {

// DECSCUSR, CSI n SP q; a typed "q" after a blank is no cursor shape.
bool has_cursor_shape(const std::string& output) { return std::regex_search(output, std::regex("\x1b\\[[0-9]* q")); }

constexpr std::string_view kHalfBlockUtf8 = "\xE2\x96\x84";
constexpr std::string_view kFirstQuestion = "Enter Path and Filename to KAPost Log File: ";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The C and POSIX locales are ASCII: no byte of 0x80 or more is sent, the
// lines come from the entry's alternate character set, and what it lacks
// from ASCII stand-ins; a typed byte of 0x80 or more enters nothing.
TEST(Terminals, CLocaleGetsAsciiAndTheAlternateCharacterSet) {
    WorkDir dir;
    RunOptions options;
    options.env = {"LANG=C", "LC_ALL=C"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_EQ(run.screen().cell(1, 1).code, '#');   // no lower half block in ASCII
    EXPECT_EQ(run.screen().cell(1, 20).code, 196);  // the alternate set's line
    run.send(
        "a\xe9"
        "b");
    ASSERT_TRUE(run.wait_for_text(5, 71, "ab"));
    run.send("\x15q\r");  // Ctrl-U clears the answer
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(std::count_if(run.output().begin(), run.output().end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              0);
}

// A code page 437 locale gets the code page's bytes as they are. So does a
// BBS caller's client (SyncTERM and its kind, PC ANSI terminals that speak
// code page 437) announced as ansi or pcansi: the exact screen, in raw code
// page 437, and with no cell written that would scroll a terminal that
// wraps at once.
class CodePage437 : public ::testing::TestWithParam<const char*> {};

TEST_P(CodePage437, LocaleGetsRawBytes) {
    WorkDir locales;
    const std::string locale_dir = locales.path() + "/en_US.IBM437";
    const std::string make = "localedef -f IBM437 -i en_US " + locale_dir + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 && !std::filesystem::exists(locale_dir))
        GTEST_SKIP() << "no code page 437 locale can be made here";
    WorkDir dir;
    RunOptions options;
    options.env = {"LOCPATH=" + locales.path(), "LC_ALL=en_US.IBM437", std::string("TERM=") + GetParam()};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu)) << GetParam();
    WrapAtOnce terminal(false);
    terminal.feed(run.output());
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(contains(run.output(), std::string(15, '\xDC'))) << GetParam();
    EXPECT_TRUE(contains(run.output(), std::string(15, '\xC4'))) << GetParam();
    EXPECT_FALSE(contains(run.output(), kHalfBlockUtf8)) << GetParam();
    if (std::string_view(GetParam()) != "xterm-256color") {
        EXPECT_FALSE(terminal.scrolled) << GetParam();
        EXPECT_TRUE(terminal.printed[1][1] && terminal.printed[5][5]) << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, CodePage437, ::testing::Values("xterm-256color", "ansi", "pcansi"));

TEST(Terminals, LinuxConsoleCursorShapesAndKeys) {
    WorkDir dir;
    RunOptions options;
    options.env = {"TERM=linux"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_TRUE(contains(run.output(), "\x1b[?2c"));  // underline for overwrite mode
    EXPECT_FALSE(has_cursor_shape(run.output()));     // no DECSCUSR: it would set the LEDs
    run.send("xq\x1b[[A\x1b[1~\x1b[3~\x1b[2~");       // F1 (nothing), Home, Del, Ins
    ASSERT_TRUE(run.wait_for_text(5, 71, "q "));
    ASSERT_TRUE(run.wait_for([&](const Emulator&) { return contains(run.output(), "\x1b[?4c"); }));  // insert mode
    run.send("\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(contains(run.output().substr(run.output().size() - 20), "\x1b[?0c"));
}

struct SizeCase {
    int rows;
    int columns;
};

class Sizes : public ::testing::TestWithParam<SizeCase> {};

// 80 by 24 and larger: the screen at the top left, and the key line on the
// terminal's own last row where it is one row short.
TEST_P(Sizes, ShowTheScreenAndTheKeyLineOnTheLastRow) {
    const SizeCase& c = GetParam();
    WorkDir dir;
    RunOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    PtyRun run(dir, options);
    const std::string prompt = "Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: ";
    const std::size_t visible = std::min<std::size_t>(prompt.size(), static_cast<std::size_t>(c.columns - 4));
    ASSERT_TRUE(run.wait_for_text(5, 5, prompt.substr(0, visible)));
    EXPECT_EQ(run.screen().cell(1, 1).code, 220);
    run.send("\x14");  // Ctrl-T
    // A taller terminal shows the screen at its top; 43 and 50 rows are the
    // PC's own taller modes.
    const int key_line = c.rows >= 50 ? 50 : c.rows >= 43 ? 43 : std::min(c.rows, 25);
    EXPECT_TRUE(run.wait_for_text(key_line, 1, "1       2")) << run.screen().row_text(key_line);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Sizes,
                         ::testing::Values(SizeCase{24, 80}, SizeCase{25, 80}, SizeCase{30, 100}, SizeCase{50, 132}));

class TooSmall : public ::testing::TestWithParam<SizeCase> {};

// A window has no text modes: narrower than 80 columns or shorter than 24
// rows, it is refused at the start like a terminal that cannot be drawn on,
// with one line that names the size needed and the size found, and nothing
// sent to it.
TEST_P(TooSmall, IsRefusedWithOneLineAndNothingSent) {
    const SizeCase& c = GetParam();
    WorkDir dir;
    RunOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    PtyRun run(dir, options);
    EXPECT_EQ(run.wait_exit(), 1);
    const std::string& output = run.output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    const std::string found = std::to_string(c.columns) + " columns by " + std::to_string(c.rows) + " rows";
    EXPECT_NE(output.find(found), std::string::npos) << output;
    EXPECT_NE(output.find("needs at least 80 by 24; make the window at least 80x24"), std::string::npos) << output;
    EXPECT_EQ(output.find("TERM"), std::string::npos) << "TERM is not at fault: " << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_TRUE(run.terminal_settings_unchanged());
    EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TooSmall,
                         ::testing::Values(SizeCase{25, 39}, SizeCase{25, 40}, SizeCase{25, 41}, SizeCase{25, 60},
                                           SizeCase{25, 79}, SizeCase{23, 80}, SizeCase{10, 80}));

}  // namespace
}  // namespace ktrl::testing

namespace ktrl::testing {
namespace {

bool has_colour_sgr(const std::string& output) {
    return std::regex_search(output, std::regex("\x1b\\[([0-9]*;)*(3[0-8]|4[0-8]|9[0-7])(;[0-9]*)*m"));
}

RunOptions with_env(std::vector<std::string> env) {
    RunOptions options;
    options.env = std::move(env);
    return options;
}

// The refusal's recipe for answers on redirected input, run as it is
// written, reads a file with one answer a line (a line feed at each end).
TEST(Terminals, TheRefusalsRecipeForRedirectedInputWorksAsWritten) {
    WorkDir dir;
    PtyRun run(dir, with_env({"TERM=dumb"}));
    EXPECT_EQ(run.wait_exit(), 1);
    const std::string& output = run.output();
    const std::string lead = "redirected input, one a line: ";
    const std::size_t start = output.find(lead);
    ASSERT_NE(start, std::string::npos) << output;
    std::string recipe = output.substr(start + lead.size());
    recipe = recipe.substr(0, recipe.find_first_of("\r\n"));
    const std::string program = "ktrlcnfg ";
    ASSERT_NE(recipe.find(program), std::string::npos) << recipe;
    recipe.replace(recipe.find(program), program.size(), std::string(KTRLCNFG_BINARY) + " ");
    dir.write("answers", "c\n/bbs/kapost.log\n/bbs/areas.bbs\n/bbs/katrel.ans\nMy Board\n1:234/567\n1\n0\n1.1\n");
    const std::string command = "cd " + dir.path() + " && " + recipe;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = dir.files().at("KATREL.CFG");
    EXPECT_TRUE(written.starts_with("/bbs/kapost.log\r\n/bbs/areas.bbs\r\nMy Board\r\n/bbs/katrel.ans\r\n")) << written;
}

// A terminal that cannot be addressed gets not one sequence: one line on
// standard error that says why and how to go on, and the status 1.
TEST(Terminals, OneThatCannotBeAddressedIsRefusedWithOneLine) {
    // The name is shown with its control bytes escaped: a TERM made to set
    // the window's title or clear the screen does neither.
    for (const std::string term :
         {"TERM=dumb", "TERM=", "TERM=no-such-terminal-here", "TERM=xterm\x1b]0;PWNED\a\x1b[2J"}) {
        WorkDir dir;
        PtyRun run(dir, with_env({term}));
        EXPECT_EQ(run.wait_exit(), 1) << term;
        const std::string& output = run.output();
        EXPECT_EQ(output.find_first_of("\x1b\a"), std::string::npos) << term;
        EXPECT_TRUE(output.starts_with("ktrlcnfg: ")) << output;
        EXPECT_NE(output.find("set TERM"), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_TRUE(run.terminal_settings_unchanged());
        const std::string name = term.substr(5);  // a TERM that is set is named, escaped
        if (!name.empty()) {
            const std::string shown =
                name.starts_with("xterm\x1b") ? R"("xterm\x1b]0;PWNED\x07\x1b[2J")" : "\"" + name + "\"";
            EXPECT_NE(output.find(shown), std::string::npos) << output;
        }
    }
    {
        WorkDir dir;  // a hardcopy entry is known, and says why it cannot be drawn on
        PtyRun run(dir, with_env({"TERM=tty33"}));
        EXPECT_EQ(run.wait_exit(), 1);
        EXPECT_NE(run.output().find("\"tty33\" is a hardcopy one and cannot place the cursor"), std::string::npos)
            << run.output();
    }
    WorkDir dir;  // a run that draws nothing is unaffected
    const RedirectedResult result = run_redirected(dir, "q\r", with_env({"TERM=dumb"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(std::string(kMenu)), std::string::npos);
}

TEST(Terminals, NoColorMeansNoColourButTheGlyphsAndPlaces) {
    WorkDir dir;
    PtyRun run(dir, with_env({"NO_COLOR=1"}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_EQ(run.screen().cell(1, 1).code, 220);
    EXPECT_EQ(run.screen().cell(1, 20).code, 196);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_FALSE(has_colour_sgr(run.output()));
}

TEST(Terminals, DirectColourGetsThePcPaletteByValue) {
    WorkDir dir;
    PtyRun run(dir, with_env({"COLORTERM=truecolor"}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(contains(run.output(), "38;2;255;85;255"));  // light magenta, 13
    EXPECT_TRUE(contains(run.output(), "38;2;85;255;255"));  // light cyan, 11
    EXPECT_TRUE(contains(run.output(), "48;2;0;0;0"));
    EXPECT_FALSE(contains(run.output(), "\x1b]4;"));  // the palette is never changed
}

struct KindCase {
    const char* term;
    bool colours;
    bool cursor_mark;
    bool cursor_shapes;
};

class Kinds : public ::testing::TestWithParam<KindCase> {};

// Each kind of terminal gets only what its entry declares, or the table adds.
TEST_P(Kinds, GetOnlyWhatTheyDeclare) {
    const KindCase& c = GetParam();
    WorkDir dir;
    PtyRun run(dir, with_env({std::string("TERM=") + c.term}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu)) << c.term;
    EXPECT_EQ(run.screen().cell(1, 1).code, 220);
    run.send("\x12q\r");  // insert mode: a cursor shape
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string& output = run.output();
    EXPECT_EQ(has_colour_sgr(output), c.colours) << c.term;
    EXPECT_EQ(contains(output, "\x1b[?25"), c.cursor_mark) << c.term;
    EXPECT_EQ(has_cursor_shape(output), c.cursor_shapes) << c.term;
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Kinds,
                         ::testing::Values(KindCase{"vt100", false, false, false},
                                           KindCase{"vt220", false, true, false}, KindCase{"ansi", true, false, false},
                                           KindCase{"xterm-mono", false, false, true},
                                           KindCase{"xterm-256color", true, true, true},
                                           KindCase{"screen", true, true, false}));

// PuTTY in application cursor mode sends Ctrl-Left and Ctrl-Right as CSI D
// and CSI C; alacritty's keypad Enter is a line feed.
TEST(Terminals, PuttysCtrlArrowsAndAlacrittysKeypadEnter) {
    {
        WorkDir dir;
        PtyRun run(dir, with_env({"TERM=putty"}));
        ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
        run.send("ab cd");
        ASSERT_TRUE(run.wait_for_text(5, 71, "ab cd"));
        run.send("\x1b[D");  // Ctrl-Left: to the start of "cd"
        EXPECT_TRUE(run.wait_for([](const Emulator& e) { return e.cursor_column() == 74; }));
        run.send("\x1b[C");  // Ctrl-Right: past it
        EXPECT_TRUE(run.wait_for([](const Emulator& e) { return e.cursor_column() == 76; }));
        run.send("\x05q\r");  // Ctrl-E for Ctrl-End, which PuTTY does not send
        EXPECT_EQ(run.press_until_exit("\x03"), 0);
    }
    WorkDir dir;
    PtyRun run(dir, with_env({"TERM=alacritty"}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("q\n");
    EXPECT_EQ(run.wait_exit(), 0);
}

// st sends its editing keys as its entry says only in keypad-transmit mode:
// that mode goes on with the first frame and off with the hand-back.
TEST(Terminals, TheKeypadModeOfTheEntryAndItsKeys) {
    WorkDir dir;
    PtyRun run(dir, with_env({"TERM=st-256color"}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_TRUE(run.output().starts_with("\x1b[?1h\x1b="));
    run.send("abc\x1b[1~\x1b[3~X\x1b[4~!");  // Home, Del, X over b, End, !
    EXPECT_TRUE(run.wait_for_text(5, 71, "Xc! ")) << run.screen().row_text(5);
    run.send("\x03");
    EXPECT_EQ(run.press_until_exit("x"), 0);
    EXPECT_TRUE(contains(run.output(), "\x1b[?1l\x1b>"));
}

// Without bce (GNU screen) an erase shows the outer terminal's background:
// the blank cells are painted instead.
TEST(Terminals, WithoutBackColourEraseTheBlanksArePainted) {
    WorkDir dir;
    PtyRun run(dir, with_env({"TERM=screen"}));
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string& output = run.output();
    EXPECT_GT(std::count(output.begin(), output.end(), ' '), 1500);
}

// A single-byte locale other than code page 437 gets each glyph in its own
// set, or the terminal's line drawing, or an ASCII stand-in, and never a
// byte 0x80 to 0x9F.
TEST(Terminals, ALatinOneLocaleGetsItsOwnBytes) {
    WorkDir locales;
    const std::string locale_dir = locales.path() + "/en_US.ISO-8859-1";
    const std::string make = "localedef -f ISO-8859-1 -i en_US " + locale_dir + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 && !std::filesystem::exists(locale_dir))
        GTEST_SKIP() << "no ISO-8859-1 locale can be made here";
    WorkDir dir;
    RunOptions options = with_env({"LOCPATH=" + locales.path(), "LC_ALL=en_US.ISO-8859-1"});
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string& output = run.output();
    EXPECT_FALSE(contains(output, kHalfBlockUtf8));
    EXPECT_TRUE(contains(output, "###############"));  // the half blocks, as stand-ins
    // The rules, from the line-drawing set, switched to once for each run.
    EXPECT_TRUE(contains(output, "\x1b(0" + std::string(15, 'q')));
    EXPECT_FALSE(contains(output, "q\x1b(B\x1b(0q"));
    std::size_t switches = 0;
    for (auto at = output.find("\x1b(0"); at != std::string::npos; at = output.find("\x1b(0", at + 1)) ++switches;
    EXPECT_LE(switches, 6u);  // the banner's six rules
    for (char c : output) EXPECT_FALSE(static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F);
}

// Typed under a single-byte locale, a character is read in that set and
// filed as the same word typed under UTF-8 is: in code page 437, with the
// bell for a character that code page lacks.
struct TypedWord {
    const char* locale;  // made here with localedef, or "" for C.UTF-8
    const char* charmap;
    const char* typed;  // in that locale's bytes
    const char* filed;  // KATREL.CFG's first line, code page 437
};

class TypedInLocale : public ::testing::TestWithParam<TypedWord> {};

TEST_P(TypedInLocale, IsFiledInCodePage437) {
    const TypedWord& c = GetParam();
    WorkDir locales;
    RunOptions options;
    if (*c.locale != '\0') {
        const std::string locale_dir = locales.path() + "/" + c.locale;
        const std::string make = std::string("localedef -f ") + c.charmap + " -i " +
                                 std::string(c.locale).substr(0, 5) + " " + locale_dir + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0 && !std::filesystem::exists(locale_dir))
            GTEST_SKIP() << "no " << c.locale << " locale can be made here";
        options.env = {"LOCPATH=" + locales.path(), std::string("LC_ALL=") + c.locale};
    }
    WorkDir dir;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu)) << c.locale;
    run.send("c\r");
    ASSERT_TRUE(run.wait_for_text(5, 5, kFirstQuestion)) << c.locale;
    run.send(std::string(c.typed) + "\r\r\r\r\r\r\r\r");
    EXPECT_EQ(run.wait_exit(), 0) << c.locale;
    const std::string file = dir.files()["KATREL.CFG"];
    EXPECT_EQ(file.substr(0, file.find("\r\n")), c.filed) << c.locale;
}

INSTANTIATE_TEST_SUITE_P(Locales, TypedInLocale,
                         ::testing::Values(TypedWord{"", "", "Caf\xc3\xa9 \xe2\x94\x80", "Caf\x82 \xc4"},
                                           TypedWord{"en_US.ISO-8859-1", "ISO-8859-1", "Caf\xe9", "Caf\x82"},
                                           TypedWord{"ru_RU.KOI8-R", "KOI8-R",
                                                     "ab\xc4"
                                                     "c \x80",
                                                     "abc \xc4"}));

}  // namespace
}  // namespace ktrl::testing
