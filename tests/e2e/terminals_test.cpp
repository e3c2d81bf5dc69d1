// The terminals and locales beyond the default xterm-256color in UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/harness.h"

namespace ktrl::testing {
namespace {

constexpr std::string_view kMenu = "Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: ";
constexpr std::string_view kHalfBlockUtf8 = "\xE2\x96\x84";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(Terminals, CLocaleStillGetsUtf8Glyphs) {
    WorkDir dir;
    RunOptions options;
    options.env = {"LANG=C", "LC_ALL=C"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_EQ(run.screen().cell(1, 1).code, 220);
    EXPECT_EQ(run.screen().cell(1, 20).code, 196);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST(Terminals, CodePage437LocaleGetsRawBytes) {
    WorkDir locales;
    const std::string locale_dir = locales.path() + "/en_US.IBM437";
    const std::string make = "localedef -f IBM437 -i en_US " + locale_dir + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 && !std::filesystem::exists(locale_dir))
        GTEST_SKIP() << "no code page 437 locale can be made here";
    WorkDir dir;
    RunOptions options;
    options.env = {"LOCPATH=" + locales.path(), "LC_ALL=en_US.IBM437"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for([](const Emulator&) { return true; }));
    run.settle(100ms);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(contains(run.output(), "\xDC\xDC\xDC\xDC\xDC"));
    EXPECT_TRUE(contains(run.output(), "\xC4\xC4\xC4\xC4\xC4"));
    EXPECT_FALSE(contains(run.output(), kHalfBlockUtf8));
}

TEST(Terminals, LinuxConsoleCursorShapesAndKeys) {
    WorkDir dir;
    RunOptions options;
    options.env = {"TERM=linux"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    EXPECT_TRUE(contains(run.output(), "\x1b[?2c"));  // underline for overwrite mode
    EXPECT_FALSE(contains(run.output(), " q"));       // no DECSCUSR: it would set the LEDs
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

// Narrower or shorter than the screen: the left part of the banner and the
// menu, and the key line on the terminal's own last row.
TEST_P(Sizes, ShowTheLeftPartAndTheKeyLineOnTheLastRow) {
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
    const int key_line = std::min(c.rows, 25);  // a taller terminal shows the screen at its top
    EXPECT_TRUE(run.wait_for_text(key_line, 1, "1       2")) << run.screen().row_text(key_line);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Sizes,
                         ::testing::Values(SizeCase{25, 79}, SizeCase{25, 60}, SizeCase{24, 80}, SizeCase{10, 80},
                                           SizeCase{30, 100}));

TEST(Terminals, NarrowTerminalGetsTheFortyColumnScreen) {
    // A 40-column screen cannot hold the banner: the opening screen's
    // positions past column 40 are refused, as on a 40-column console.
    WorkDir dir;
    RunOptions options;
    options.rows = 25;
    options.columns = 40;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for([](const Emulator& e) {
        return e.row_text(5).find("Illegal function call") != std::string::npos ||
               e.row_text(4).find("Illegal function call") != std::string::npos;
    }));
    EXPECT_EQ(run.press_until_exit("x"), 0);
}

}  // namespace
}  // namespace ktrl::testing
