// The options, as GNU tools take them, and only as the first argument:
// -h and --help, --version and --show print and exit without touching the
// terminal; a first argument that looks like an option and is none gets one
// usage line on standard error and the status 2, and nothing is drawn;
// every other argument is ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

constexpr std::string_view kUsage = "Usage: ktrlcnfg [-h | --help | --version | --show]";

struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string_view output_begins;  // empty: the program runs as without arguments
};

// The run on a pipe: the text and nothing else, or the menu as without
// arguments; no file is touched either way.
void expect_on_a_pipe(const ArgumentCase& c) {
    WorkDir dir;
    RunOptions options;
    options.arguments = c.arguments;
    const RedirectedResult result = run_redirected(dir, "q\r", options);
    EXPECT_EQ(result.status, 0);
    if (c.output_begins.empty()) {
        EXPECT_NE(result.output.find(kMenu), std::string::npos) << result.output;
    } else {
        EXPECT_TRUE(result.output.starts_with(c.output_begins)) << result.output;
        EXPECT_EQ(result.output.find(kMenu), std::string::npos);
    }
    EXPECT_TRUE(dir.files().empty());
}

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};
class IgnoredArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, OnAPipe) { expect_on_a_pipe(GetParam()); }
TEST_P(IgnoredArguments, OnAPipe) { expect_on_a_pipe(GetParam()); }

TEST_P(Arguments, OnATerminal) {
    const ArgumentCase& c = GetParam();
    WorkDir dir;
    RunOptions options;
    options.arguments = c.arguments;
    PtyRun run(dir, options);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "no sequence reaches the terminal";
    std::string shown = run.output();
    std::erase(shown, '\r');  // the terminal's own line ends
    EXPECT_TRUE(shown.starts_with(c.output_begins)) << shown;
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments,
                         ::testing::Values(ArgumentCase{{"--help"},
                                                        "Usage: ktrlcnfg [-h | --help | --version | --show]\n"},
                                           ArgumentCase{{"-h"}, "Usage: ktrlcnfg [-h | --help | --version | --show]\n"},
                                           ArgumentCase{{"--version"}, "ktrlcnfg 1.10\n"},
                                           ArgumentCase{{"--version", "--help"}, "ktrlcnfg 1.10\n"}));
INSTANTIATE_TEST_SUITE_P(Table, IgnoredArguments,
                         ::testing::Values(ArgumentCase{{"KATREL.CFG", "--help"}, ""}, ArgumentCase{{"-"}, ""},
                                           ArgumentCase{{"--", "--hlep"}, ""}));

// A mistyped option must not start the screen whose answer r resets the
// statistics: one usage line naming the option, the status 2, and nothing
// drawn.
TEST(Arguments, AnUnknownOptionGetsTheUsageLineAndStatusTwo) {
    for (const std::string option : {"--hlep", "-x", "--help=yes", "--show-all", "-hv"}) {
        WorkDir dir;
        dir.write("KATREL.DAT", "statistics");
        RunOptions options;
        options.arguments = {option};
        PtyRun run(dir, options);
        EXPECT_EQ(run.wait_exit(), 2) << option;
        std::string shown = run.output();
        std::erase(shown, '\r');
        EXPECT_EQ(shown, std::string(kUsage) + " (unknown option \"" + option + "\")\n");
        EXPECT_TRUE(run.terminal_settings_unchanged());
        EXPECT_EQ(dir.files(), (Files{{"KATREL.DAT", "statistics"}})) << option;
    }
}

// A help or version text that could not all be written is a failure, told
// on standard error, as a full disk is for any tool that prints.
TEST(Arguments, AWriteErrorOfTheTextIsReported) {
    WorkDir out;
    for (const char* option : {"--help", "-h", "--version"}) {
        const std::string command =
            std::string(KTRLCNFG_BINARY) + " " + option + " > /dev/full 2> " + out.path() + "/err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 1) << option;
        EXPECT_EQ(out.files().at("err"), "ktrlcnfg: write error: No space left on device\n") << option;
    }
}

}  // namespace
}  // namespace ktrl::testing
