/*
 * Checks how a PATH value becomes the ordered list of files to try for a command. Each case pairs
 * a PATH with the full list expected for "sh", so a missing, extra or misplaced candidate fails.
 */
#include "linux/process.h"

#include <gtest/gtest.h>

namespace ktrl {
namespace {

using Candidates = std::vector<std::string>;

struct PathCase {
    const char* path;
    Candidates candidates;
};

class OnPath : public ::testing::TestWithParam<PathCase> {};

// Empty and relative elements name the current directory: never searched.
TEST_P(OnPath, OnlyAbsoluteDirectoriesAreSearched) {
    EXPECT_EQ(candidates_on_path("sh", GetParam().path), GetParam().candidates) << GetParam().path;
}

// In the fifth case only /opt/tools/ is absolute, and its closing slash is not doubled in the
// result. An empty PATH gives no candidates.
INSTANTIATE_TEST_SUITE_P(Paths, OnPath,
                         ::testing::Values(PathCase{"/usr/bin:/bin", {"/usr/bin/sh", "/bin/sh"}},
                                           PathCase{":/usr/bin", {"/usr/bin/sh"}},
                                           PathCase{"/usr/bin:", {"/usr/bin/sh"}},
                                           PathCase{"/usr/bin::/bin", {"/usr/bin/sh", "/bin/sh"}},
                                           PathCase{".:bin:../x:/opt/tools/", {"/opt/tools/sh"}}, PathCase{"", {}}));

}  // namespace
}  // namespace ktrl
