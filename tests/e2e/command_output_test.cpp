// What an interpreter named by COMSPEC writes stays on the screen, the print
// position follows where it left the cursor, and the reset's message is
// drawn over row 5 all the same.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

bool shows(const Emulator& screen, int row, int column, std::string_view text) {
    return screen.row_text(row).compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
}

// Runs a reset with an interpreter whose answer to each command line is
// the shell text given for it; ECHO. creates the data file as DOS's would.
struct InterpreterRun {
    InterpreterRun(std::string_view on_dat, std::string_view on_bak) {
        const std::string script =
            "#!/bin/sh\ncase \"$2\" in\n"
            "\"DEL KATREL.DAT\") " +
            std::string(on_dat) +
            " ;;\n"
            "\"DEL KATREL.BAK\") " +
            std::string(on_bak) +
            " ;;\n"
            "*) printf '\\r\\n' > KATREL.DAT ;;\nesac\n";
        options.env = {"COMSPEC=" + tools.write_file("interpreter", script, 0755)};
    }
    int reset(PtyRun& run) {
        if (!run.wait_for_text(5, 5, kMenu)) return 1000;
        run.send("r\r");
        return run.wait_exit();
    }
    WorkDir tools;
    WorkDir dir;
    RunOptions options;
};

TEST(CommandOutput, StaysOnTheScreenBelowTheMessage) {
    InterpreterRun interpreter("echo 'File not found'; echo 'second line'", "echo 'BAK: File not found'");
    PtyRun run(interpreter.dir, interpreter.options);
    EXPECT_EQ(interpreter.reset(run), 0);
    EXPECT_TRUE(shows(run.screen(), 6, 1, "File not found")) << run.screen().row_text(6);
    EXPECT_TRUE(shows(run.screen(), 7, 1, "second line"));
    EXPECT_TRUE(shows(run.screen(), 8, 1, "BAK: File not found"));
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    EXPECT_TRUE(shows(run.screen(), 2, 34, "KaTrel v1.10"));
    EXPECT_TRUE(run.terminal_settings_unchanged());
    EXPECT_EQ(interpreter.dir.files(), (Files{{"KATREL.DAT", "\r\n"}}));
}

// Thirty lines from row 6 scroll the terminal and leave its cursor on the
// last row: the program's line end then scrolls rows 1 to 24 once more,
// with the interpreter's text on them, before the message is written.
TEST(CommandOutput, ScrollsWithTheScreen) {
    InterpreterRun interpreter("i=1; while [ $i -le 30 ]; do echo \"line $i\"; i=$((i+1)); done", ":");
    PtyRun run(interpreter.dir, interpreter.options);
    EXPECT_EQ(interpreter.reset(run), 0);
    for (int row = 6; row <= 23; ++row)
        EXPECT_TRUE(shows(run.screen(), row, 1, "line " + std::to_string(row + 7)))
            << row << run.screen().row_text(row);
    EXPECT_TRUE(shows(run.screen(), 5, 1, "line"));
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    EXPECT_TRUE(shows(run.screen(), 24, 1, std::string(80, ' ')));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

// The next command's output begins where the last one left the cursor.
TEST(CommandOutput, ThePrintPositionFollowsTheCursor) {
    InterpreterRun interpreter("printf '\\033[20;10HMoved here'", "printf 'next'");
    PtyRun run(interpreter.dir, interpreter.options);
    EXPECT_EQ(interpreter.reset(run), 0);
    EXPECT_TRUE(shows(run.screen(), 20, 10, "Moved herenext")) << run.screen().row_text(20);
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

// A key typed while the interpreter runs is the interpreter's terminal's
// (which echoes it) and waits in the queue ahead of the answer to where the
// cursor stands: the answer is still found, and nothing hangs.
TEST(CommandOutput, AKeyTypedMeanwhileNeitherHangsNorMisplaces) {
    InterpreterRun interpreter("sleep 0.3; echo 'slow'", ":");
    PtyRun run(interpreter.dir, interpreter.options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    ASSERT_TRUE(run.wait_for_terminal_lent());
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(shows(run.screen(), 6, 1, "xslow")) << run.screen().row_text(6);
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

// Over a remote link the terminal's answers come a round trip late: the
// reset's screen is the same at every delay, and no answer is left in the
// terminal's input for the shell.
TEST(CommandOutput, TheSameScreenOverASlowLink) {
    std::vector<std::string> first_rows;
    for (const int delay : {0, 150, 300, 600}) {
        InterpreterRun interpreter("echo 'DAT: File not found'", "echo 'BAK: File not found'; echo 'second line'");
        interpreter.options.answer_delay = std::chrono::milliseconds(delay);
        PtyRun run(interpreter.dir, interpreter.options);
        ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
        run.send("r\r");
        EXPECT_EQ(run.wait_exit(10s), 0) << delay;
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) rows.push_back(run.screen().row_text(row));
        if (first_rows.empty()) {
            first_rows = rows;
            EXPECT_TRUE(shows(run.screen(), 6, 1, "DAT: File not found")) << run.screen().row_text(6);
            EXPECT_TRUE(shows(run.screen(), 8, 1, "second line")) << run.screen().row_text(8);
        }
        EXPECT_EQ(rows, first_rows) << "answers " << delay << " ms late";
        EXPECT_EQ(run.input_left_over(), 0u) << "answers " << delay << " ms late";
    }
}

// Commands in a row write on from where the last one left the cursor: the
// terminal is asked where it is only before the message, once in the reset.
TEST(CommandOutput, OneCursorQuestionInAReset) {
    InterpreterRun interpreter("echo 'DAT: File not found'", "echo 'BAK: File not found'");
    PtyRun run(interpreter.dir, interpreter.options);
    EXPECT_EQ(interpreter.reset(run), 0);
    std::size_t questions = 0;
    for (std::size_t at = run.output().find("\x1b[6n"); at != std::string::npos;
         at = run.output().find("\x1b[6n", at + 1))
        ++questions;
    EXPECT_EQ(questions, 1u);
    EXPECT_TRUE(shows(run.screen(), 7, 1, "BAK: File not found")) << run.screen().row_text(7);
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    // The last command was lent the PC's grey on black; the end still gives
    // the shell the terminal's own pen (xterm's sgr0), with nothing after it.
    const std::string& output = run.output();
    const std::size_t own_pen = output.rfind("\x1b(B\x1b[m");
    ASSERT_NE(own_pen, std::string::npos);
    EXPECT_GT(own_pen, output.rfind("\x1b[6n"));
    EXPECT_EQ(output.find("37;40m", own_pen), std::string::npos);
}

// Answers later than the program waits for them are still taken out of the
// terminal's input before it is handed back, not left on the shell's prompt.
TEST(CommandOutput, AnswersLaterThanTheWaitAreNotLeftForTheShell) {
    InterpreterRun interpreter("echo 'DAT: File not found'", ":");
    interpreter.options.answer_delay = 1800ms;
    PtyRun run(interpreter.dir, interpreter.options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    EXPECT_EQ(run.wait_exit(10s), 0);
    EXPECT_EQ(run.input_left_over(), 0u);
    EXPECT_TRUE(shows(run.screen(), 5, 17, kResetMessage));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

}  // namespace
}  // namespace ktrl::testing
