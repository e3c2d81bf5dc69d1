#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

bool shows(const Emulator& screen, int row, int column, std::string_view text) {
    return screen.row_text(row).compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
}

// A run at the menu question, ended and checked for a clean terminal on the way out.
struct MenuRun {
    explicit MenuRun(const RunOptions& options = {}) : run(dir, options) {
        EXPECT_TRUE(run.wait_for_text(5, 5, kMenu));
    }
    ~MenuRun() { EXPECT_TRUE(run.terminal_settings_unchanged()); }
    bool typed(std::string_view keys, int row, int column, std::string_view text) {
        run.send(keys);
        return run.wait_for_text(row, column, text);
    }
    bool cursor_at(int row, int column) {
        return run.wait_for([&](const Emulator& e) { return e.cursor_row() == row && e.cursor_column() == column; });
    }
    WorkDir dir;
    PtyRun run;
};

TEST(Menu, AsksInLightCyanWithTheCursorWaiting) {
    MenuRun menu;
    const Emulator& screen = menu.run.screen();
    EXPECT_EQ(screen.cell(5, 5).foreground, 11);
    EXPECT_EQ(screen.cell(5, 70).code, ' ');
    EXPECT_EQ(screen.cell(5, 69).code, ':');
    EXPECT_TRUE(menu.cursor_at(5, 71));
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_shape(), 2);  // underline in overwrite mode
    menu.run.send("\x12");                // Ctrl-R: insert mode
    EXPECT_TRUE(menu.run.wait_for([](const Emulator& e) { return e.cursor_shape() == 1; }));
    menu.run.send("q\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
}

// Keys typed while the program starts went through the terminal's line
// discipline, which made each Enter a line feed: they are read as typed.
TEST(Menu, KeysTypedWhileItStartsAreReadAsTyped) {
    {
        WorkDir dir;
        RunOptions options;
        options.typed_before_start = "q\r";
        PtyRun run(dir, options);
        EXPECT_EQ(run.wait_exit(), 0);
    }
    WorkDir dir;
    RunOptions options;
    options.typed_before_start = "C\rabc\r";
    PtyRun run(dir, options);
    EXPECT_TRUE(run.wait_for_text(6, 5, "Enter Path and Filename to Areas.Bbs File : "));
    EXPECT_TRUE(run.wait_for_text(5, 5, "Enter Path and Filename to KAPost Log File: abc"));
    EXPECT_EQ(run.press_until_exit("\x03"), 0);
}

// A cursor that an earlier program left hidden is shown at the question.
TEST(Menu, ACursorLeftHiddenIsShownAtTheQuestion) {
    WorkDir dir;
    PtyRun run(dir);
    run.show_before("\x1b[?25l");
    ASSERT_TRUE(run.wait_for_text(5, 5, "Do You Want To Do?"));
    EXPECT_TRUE(run.wait_for([](const Emulator& e) { return e.cursor_visible(); }));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.screen().cursor_visible());
}

class Quits : public ::testing::TestWithParam<const char*> {};

TEST_P(Quits, LeavingTheScreenAsItWas) {
    MenuRun menu;
    menu.run.send(GetParam());
    EXPECT_EQ(menu.run.wait_exit(), 0);
    const Emulator& screen = menu.run.screen();
    EXPECT_TRUE(shows(screen, 5, 5, kMenu));
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 6);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_TRUE(menu.dir.files().empty());
    // What the shell writes next is in the terminal's own colours.
    menu.run.show_before("$ prompt");
    EXPECT_EQ(screen.cell(6, 1).foreground, 7);
    EXPECT_EQ(screen.cell(6, 1).background, 0);
    EXPECT_FALSE(screen.cell(6, 1).blink);
    EXPECT_EQ(screen.cursor_shape(), 1);  // the terminal's default
    EXPECT_TRUE(menu.run.terminal_settings_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Answers, Quits, ::testing::Values("q\r", "Q\r", " q \r", "\"q\"\r", "x\x7fq\r"));

TEST(Menu, ACommaIsRefusedAndTheQuestionAskedLower) {
    MenuRun menu;
    EXPECT_TRUE(menu.typed("q,\r", 8, 1, kMenu));
    const Emulator& screen = menu.run.screen();
    EXPECT_TRUE(shows(screen, 5, 71, "q,"));
    EXPECT_EQ(screen.row_text(6), std::string(80, ' '));
    EXPECT_TRUE(shows(screen, 7, 1, "Redo from start "));
    EXPECT_EQ(screen.cell(7, 1).foreground, 11);
    EXPECT_TRUE(menu.cursor_at(8, 67));
    menu.run.send("q\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
}

TEST(Menu, ALongAnswerRunsOnToTheNextRow) {
    MenuRun menu;
    EXPECT_TRUE(menu.typed("abcdefghijk", 6, 1, "k"));
    EXPECT_TRUE(shows(menu.run.screen(), 5, 71, "abcdefghij"));
    EXPECT_TRUE(menu.cursor_at(6, 2));
    menu.run.send("\x1b");  // Esc clears the line, after the short wait
    EXPECT_TRUE(menu.run.wait_for_text(6, 1, " "));
    EXPECT_TRUE(menu.cursor_at(5, 71));
    menu.run.send("q\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
}

TEST(Menu, EnterEndsTheLineBelowTheRowTheCursorIsOn) {
    MenuRun menu;
    EXPECT_TRUE(menu.typed(std::string(10, ' ') + "q", 6, 1, "q"));
    menu.run.send("\x1bOD\x1bOD");  // Left twice, as xterm sends it in keypad mode: back into row 5
    EXPECT_TRUE(menu.cursor_at(5, 80));
    menu.run.send("\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
    EXPECT_EQ(menu.run.screen().cursor_row(), 6);
    EXPECT_EQ(menu.run.screen().cursor_column(), 1);
}

TEST(Menu, CtrlCEndsWithTheBreakReportAndTheKeyWait) {
    MenuRun menu;
    EXPECT_TRUE(menu.typed("abc\x03", 5, 74, "*Break*"));
    EXPECT_TRUE(menu.run.wait_for_text(6, 1, kKeyWait));
    EXPECT_EQ(menu.run.press_until_exit("x"), 0);
    EXPECT_EQ(menu.run.screen().cursor_row(), 7);
    EXPECT_EQ(menu.run.screen().cursor_column(), 1);
    EXPECT_TRUE(menu.dir.files().empty());
}

// Keys typed after the break are thrown away with the report: only a key
// pressed once the wait has begun ends it.
TEST(Menu, KeysTypedAheadOfTheKeyWaitAreDiscarded) {
    MenuRun menu;
    menu.run.send("abc\x03xyz");
    EXPECT_TRUE(menu.run.wait_for_text(6, 1, kKeyWait));
    EXPECT_EQ(menu.run.wait_exit(400ms), 1000) << "a key typed ahead ended the wait";
    EXPECT_EQ(menu.run.press_until_exit("k"), 0);
}

TEST(Menu, CtrlTShowsAndHidesTheKeyLine) {
    MenuRun menu;
    menu.run.send("ab\x14");
    EXPECT_TRUE(menu.run.wait_for_text(25, 73, "10"));
    EXPECT_TRUE(shows(menu.run.screen(), 25, 1, "1       2       3"));
    EXPECT_TRUE(menu.cursor_at(5, 73));
    menu.run.send("\x14");
    EXPECT_TRUE(menu.run.wait_for_text(25, 1, std::string(80, ' ')));
    EXPECT_TRUE(shows(menu.run.screen(), 5, 71, "ab"));
    menu.run.send("\x14q");  // shown again at the end: the end removes it
    EXPECT_TRUE(menu.run.wait_for_text(25, 73, "10"));
    menu.run.send("\x7f\x7f\x7fq\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
    EXPECT_EQ(menu.run.screen().row_text(25), std::string(80, ' '));
}

TEST(Menu, EditingKeysFromTheTerminal) {
    MenuRun menu;
    // Home, Ins, typed text, End, Ctrl-Left, Del: "xy one two" -> "xy one wo"
    EXPECT_TRUE(menu.typed("one two\x1b[H\x1b[2~xy \x1b[F\x1b[1;5D\x1b[3~", 5, 71, "xy one wo "));
    menu.run.send("\x1b[7~\x1b[1;5F");  // rxvt Home, then Ctrl-End clears all
    EXPECT_TRUE(menu.run.wait_for_text(5, 71, std::string(10, ' ')));
    menu.run.send("q\r");
    EXPECT_EQ(menu.run.wait_exit(), 0);
}

TEST(Menu, KeysTypedBeforeTheQuestionBelongToIt) {
    WorkDir dir;
    PtyRun run(dir);
    // Keys typed before the program takes the terminal are the line
    // discipline's; from then on they wait for the question.
    ASSERT_TRUE(run.wait_for_raw_mode());
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(shows(run.screen(), 5, 71, "q"));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

TEST(MenuRedirected, QuitsOnALineEndedByCarriageReturn) {
    WorkDir dir;
    const RedirectedResult result = run_redirected(dir, "  q  \r");
    EXPECT_EQ(result.status, 0);
    const std::string tail = std::string(kMenu) + "  q  \r\n";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
    EXPECT_TRUE(dir.files().empty());
}

TEST(MenuRedirected, RunningOutIsInputPastEndOfFile) {
    WorkDir dir;
    const RedirectedResult result = run_redirected(dir, "q\n");  // a line feed alone ends nothing
    EXPECT_EQ(result.status, 0);
    const std::string tail = std::string(kMenu) + "q\r\nInput past end of file in module KTRLCNFG at address ";
    EXPECT_NE(result.output.find(tail), std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - 2), "\r\n");
    EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
}

// Redirected input read in several chunks, past 4 KiB: every byte counts,
// in order, across the reads.
TEST(MenuRedirected, InputPastFourKilobytesKeepsEveryAnswer) {
    WorkDir dir;
    std::string input = "c\r";
    std::vector<std::string> answers;
    for (int i = 0; i < 8; ++i) {
        answers.push_back("answer " + std::to_string(i));
        input += std::string(254, 'x') + std::string(254, '\b') + answers.back() + "\r";
    }
    ASSERT_GT(input.size(), 4096u);
    const RedirectedResult result = run_redirected(dir, input);
    EXPECT_EQ(result.status, 0);
    const std::string file = dir.files().at("KATREL.CFG");
    EXPECT_TRUE(file.starts_with("answer 0\r\nanswer 1\r\nanswer 3\r\nanswer 2\r\nanswer 4\r\n")) << file;
}

TEST(MenuRedirected, AControlCByteBreaks) {
    WorkDir dir;
    const RedirectedResult result = run_redirected(dir, "ab\x03q\r");
    EXPECT_EQ(result.status, 0);
    const std::string tail = std::string(kMenu) + "ab*Break*";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
}

// However long a piped line, the answer is its first 255 characters.
TEST(MenuRedirected, ALongPipedAnswerKeepsItsFirst255) {
    for (const std::size_t length : {256, 300}) {
        WorkDir dir;
        std::string line;
        for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
        const RedirectedResult result = run_redirected(dir, line + "\r");
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.output.find(std::string(kMenu) + line.substr(0, 255) + "\r\n"), std::string::npos) << length;
    }
}

// An input that never pauses, every answer refused: what the program writes
// is handed over as it goes, so its memory stays flat however long the input.
TEST(MenuRedirected, MemoryStaysFlatUnderEndlessRefusedAnswers) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the resident size says nothing";
#endif
    WorkDir dir;
    std::string input;
    for (int i = 0; i < 300000; ++i) input += "q,\r";
    RedirectOptions counted;
    counted.keep_output = false;
    const RedirectedResult result = run_redirected(dir, input, {}, counted);
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(result.output_bytes, 300000u * 20);
    EXPECT_LT(result.peak_memory_kib, 16 * 1024) << "of " << result.output_bytes << " bytes written";
}

TEST(MenuRedirected, TheSameLocationForTheSameFailure) {
    WorkDir dir;
    const RedirectedResult first = run_redirected(dir, "");
    const RedirectedResult second = run_redirected(dir, "");
    const auto offset = [](const std::string& out) { return out.substr(out.rfind(':') + 1, 4); };
    EXPECT_EQ(offset(first.output), offset(second.output));
}

}  // namespace
}  // namespace ktrl::testing
