// Thousands of random and hostile inputs, seeded and so reproducible: every
// run ends (exit status 0, or the key wait ended by a key), gives the
// terminal back, and leaves nothing but the program's own three files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "support/harness.h"

namespace ktrl::testing {
namespace {

constexpr const char* kPieces[] = {
    "\r",        "\r",           "\r",       "q",        "Q",      "c",      "C",      "r",
    "x",         "1.1",          ",",        "\"",       " ",      "\t",     "\x1b",   "\x1b[",
    "\x1bO",     "\x1b[1;5D",    "\x1b[3~",  "\x1b[2~",  "\x1b[H", "\x1b[F", "\x1b[A", "\x1b[[A",
    "\x1b[200~", "\x1b[<0;1;1M", "\x7f",     "\x08",     "\x14",   "\x12",   "\x05",   "\x15",
    "\x0b",      "\x0e",         "\x1c",     "\x1d",     "\x02",   "\x06",   "\n",     "\xfd",
    "\xfe",      "\xff",         "\xc3\xa9", "\xe2\x98", "\x80",   "\x1a",   "\x11",   "\x13",
    "\x0f",
};

std::string random_input(std::mt19937& random, bool with_nul) {
    std::string input;
    const int pieces = static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 40 == 0) {
            input += std::string(static_cast<std::size_t>(random() % 400), static_cast<char>('a' + random() % 26));
        } else {
            input += kPieces[random() % std::size(kPieces)];
        }
        if (with_nul && random() % 30 == 0) input += '\0';
    }
    return input;
}

int soak_runs(int otherwise) {
    const char* runs = std::getenv("KTRL_SOAK_RUNS");
    return runs ? std::atoi(runs) : otherwise;
}

void expect_only_own_files(const WorkDir& dir, const std::string& input) {
    for (const auto& [name, contents] : dir.files()) {
        EXPECT_TRUE(name == "KATREL.CFG" || name == "KATREL.DAT" || name == "KATREL.BAK")
            << name << " after input " << ::testing::PrintToString(input);
    }
}

// Shards, so that the runner can take them side by side.
class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, RedirectedInput) {
    std::mt19937 random(20261222 + GetParam());
    const int runs = soak_runs(2000) / 4;
    for (int run = 0; run < runs; ++run) {
        WorkDir dir;
        const std::string input = random_input(random, true);
        const RedirectedResult result = run_redirected(dir, input);
        ASSERT_EQ(result.status, 0) << ::testing::PrintToString(input);
        expect_only_own_files(dir, input);
    }
}

TEST_P(Soak, Terminal) {
    std::mt19937 random(1987 + GetParam());
    const int runs = soak_runs(2000) / 40;
    for (int run = 0; run < runs; ++run) {
        WorkDir dir;
        const std::string input = random_input(random, true);
        PtyRun pty(dir);
        ASSERT_TRUE(pty.wait_for_raw_mode());
        pty.send(input);
        // Whatever state the input left: break any question, end any key wait.
        const int status = pty.press_until_exit("\x03", 10s);
        ASSERT_EQ(status, 0) << ::testing::PrintToString(input);
        expect_only_own_files(dir, input);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(0, 4));

}  // namespace
}  // namespace ktrl::testing
