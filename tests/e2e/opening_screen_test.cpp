/*
 * Checks the opening screen twice over: as cells on an emulated terminal and as plain bytes when
 * output is redirected. The terminal tests wait for the question on row 5 before they read any
 * cell, so the screen is compared only once drawing has got that far. They share one table of
 * banner runs, so a change to the banner must be made there and in the byte test.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace ktrl::testing {
namespace {

// Rows and columns count from 1 and both ends are included: {2, 1, 10, 220, 13} is ten cells of
// code 220.
struct Run {
    int row, first, last;
    int code, colour;
};

// The banner: every run of characters on rows 1 to 3 with its colour.
constexpr Run kBanner[] = {
    {1, 1, 15, 220, 13}, {1, 20, 34, 196, 10}, {1, 45, 59, 196, 10}, {1, 64, 78, 220, 13},
    {2, 1, 10, 220, 13}, {2, 16, 30, 196, 10}, {2, 49, 63, 196, 10}, {2, 69, 78, 220, 13},
    {3, 1, 5, 220, 13},  {3, 12, 26, 196, 10}, {3, 53, 67, 196, 10}, {3, 74, 78, 220, 13},
};

void expect_banner(const Emulator& screen) {
    for (const Run& run : kBanner) {
        for (int column = run.first; column <= run.last; ++column) {
            const ShownCell cell = screen.cell(run.row, column);
            EXPECT_EQ(cell.code, run.code) << run.row << "," << column;
            EXPECT_EQ(cell.foreground, run.colour) << run.row << "," << column;
            EXPECT_EQ(cell.background, 0);
        }
    }
    // Offsets into the row text count from 0 while cells count from 1: offset 32 is column 33, the
    // leading space, which puts the K in column 34.
    EXPECT_EQ(screen.row_text(2).substr(32, 13), " KaTrel v1.10");
    EXPECT_EQ(screen.cell(2, 34).code, 'K');
    EXPECT_EQ(screen.cell(2, 34).foreground, 15);
    EXPECT_EQ(screen.row_text(3).substr(26, 25), " KATrel v1.10 Config Pgrm");
    EXPECT_EQ(screen.cell(3, 28).foreground, 12);
    // Between the runs, and in columns 79 and 80, nothing is written.
    for (int column : {16, 19, 35, 44, 60, 63, 79, 80}) EXPECT_EQ(screen.cell(1, column).code, ' ') << column;
}

// Stops at the first wrong cell, which ends this helper but not the test that called it.
void expect_blank_below_banner_but_the_question(const Emulator& screen) {
    for (int row = 4; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (row == 5 && column >= 5 && column <= 70) continue;
            const ShownCell cell = screen.cell(row, column);
            ASSERT_EQ(cell.code, ' ') << row << "," << column;
            ASSERT_EQ(cell.background, 0) << row << "," << column;
            // Light grey, as the model's blanks are: the cursor at the
            // answer, and the shell's after the end, take this colour.
            ASSERT_EQ(cell.foreground, 7) << row << "," << column;
        }
    }
}

TEST(OpeningScreen, DrawsTheBannerOverWhateverWasThere) {
    WorkDir dir;
    PtyRun run(dir);
    // Blue background and bright yellow text, so a cell left unpainted fails on its colours as
    // well as its letter.
    std::string junk = "\x1b[44;93m";
    for (int row = 0; row < 25; ++row) junk += std::string(80, 'J');
    run.show_before(junk);
    ASSERT_TRUE(run.wait_for_text(5, 5, "Do You Want To Do?"));
    expect_banner(run.screen());
    expect_blank_below_banner_but_the_question(run.screen());
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

TEST(OpeningScreen, RedirectedOutputGetsTheBannerAsBytes) {
    WorkDir dir;
    const RedirectedResult result = run_redirected(dir, "q\r");
    EXPECT_EQ(result.status, 0);
    const auto line = [](int count, char code) { return std::string(static_cast<std::size_t>(count), code) + "\r\n"; };
    // Bytes come in the order written, not row by row: the left blocks of rows 1 to 3 (15, 10, 5),
    // the six thin lines, then the right blocks.
    std::string expected = line(15, '\xDC') + line(10, '\xDC') + line(5, '\xDC');
    for (int i = 0; i < 6; ++i) expected += line(15, '\xC4');
    expected += line(15, '\xDC') + line(10, '\xDC') + line(5, '\xDC');
    expected += " KaTrel v1.10\r\n KATrel v1.10 Config Pgrm\r\n";
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

TEST(OpeningScreen, LargerTerminalShowsTheStandardScreenTopLeft) {
    WorkDir dir;
    RunOptions options;
    options.rows = 30;
    options.columns = 100;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, "Do You Want To Do?"));
    expect_banner(run.screen());
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

TEST(OpeningScreen, SmallerTerminalShowsTheTopLeftPart) {
    WorkDir dir;
    RunOptions options;
    // One row short of the standard 25; the banner needs only rows 1 to 3.
    options.rows = 24;
    options.columns = 90;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, "Do You Want To Do?"));
    expect_banner(run.screen());
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
}

}  // namespace
}  // namespace ktrl::testing
