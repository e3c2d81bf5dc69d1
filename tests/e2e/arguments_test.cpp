// --help and --version, only as the first argument, print and exit without
// touching the terminal; every other argument is ignored.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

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
                         ::testing::Values(ArgumentCase{{"--help"}, "Usage: ktrlcnfg [--help | --version]\n"},
                                           ArgumentCase{{"--version"}, "ktrlcnfg 1.10\n"},
                                           ArgumentCase{{"--version", "--help"}, "ktrlcnfg 1.10\n"}));
INSTANTIATE_TEST_SUITE_P(Table, IgnoredArguments,
                         ::testing::Values(ArgumentCase{{"KATREL.CFG", "--help"}, ""}, ArgumentCase{{"--helpme"}, ""},
                                           ArgumentCase{{"-h"}, ""}));

}  // namespace
}  // namespace ktrl::testing
