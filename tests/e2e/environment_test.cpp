// An environment that goes away or misbehaves under the program: a closed
// output, a hung-up terminal, a flood of input, an interpreter that is no
// program at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

TEST(Environment, AClosedOutputLosesTheTextButNotTheWork) {
    WorkDir dir;
    RedirectOptions redirect;
    redirect.close_output_at_once = true;
    const RedirectedResult result = run_redirected(dir, "c\ra\rb\rc\rd\re\r1\r0\r9\r", {}, redirect);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files().at("KATREL.CFG").size(), 884u);
}

// A closed standard output is reserved before anything is opened: the
// temporary file never takes its number, and no screen text reaches it.
TEST(Environment, AClosedStandardOutputNeverBecomesTheFile) {
    WorkDir dir;
    RunOptions options;
    options.close_output = true;
    const RedirectedResult result = run_redirected(dir, "c\ra\rb\rc\rd\re\r1\r0\r1.1\r", options);
    EXPECT_EQ(result.status, 0);
    const Files files = dir.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.at("KATREL.CFG").starts_with("a\r\nb\r\nd\r\nc\r\n")) << files.at("KATREL.CFG");
    EXPECT_EQ(files.at("KATREL.CFG").size(), 886u);
}

// With both closed, the controlling terminal must not become the input: the
// run ends as a redirected one does when its input runs out.
TEST(Environment, ClosedInputAndOutputEndAsAtTheEndOfInput) {
    WorkDir dir;
    RunOptions options;
    options.close_input = true;
    options.close_output = true;
    PtyRun run(dir, options);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(dir.files().empty());
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

TEST(Environment, AHungUpTerminalEndsTheProgram) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.hang_up();
    const int status = run.wait_exit();
    EXPECT_TRUE(status == -SIGHUP || status == 0) << status;
    EXPECT_TRUE(dir.files().empty());
}

TEST(Environment, AFloodOfKeysWithoutALineEnd) {
    WorkDir dir;
    const RedirectedResult result = run_redirected(dir, std::string(2 << 20, 'k'));
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Input past end of file"), std::string::npos);
    EXPECT_LT(result.output.size(), 4096u);  // the answer never grew past its 255 characters
}

TEST(Environment, AnInterpreterThatIsNoProgramIsAnIllegalFunctionCall) {
    WorkDir tools;
    const std::string notes = tools.write_file("notes.txt", "not a program\n", 0644);
    WorkDir dir;
    RunOptions options;
    options.env = {"COMSPEC=" + notes};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    ASSERT_TRUE(run.wait_for([](const Emulator& e) {
        for (int row = 6; row <= 10; ++row)
            if (e.row_text(row).rfind("Illegal function call in module KTRLCNFG", 0) == 0) return true;
        return false;
    }));
    EXPECT_EQ(run.press_until_exit("x"), 0);
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace ktrl::testing
