#include "linux/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/fake_environment.h"
#include "support/scratch_dir.h"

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

// A program named without a slash is looked for on the PATH the
// environment gives, and only there.
TEST(LinuxProcessRunner, LooksProgramsUpOnTheEnvironmentsPath) {
    const testing::ScratchDir dir;
    std::filesystem::create_directory("tools");
    testing::ScratchDir::write("tools/mark", "#!/bin/sh\n: > marked\n");
    chmod("tools/mark", 0755);
    testing::FakeEnvironment environment{{"PATH", (std::filesystem::current_path() / "tools").string()}};
    LinuxProcessRunner processes(environment);
    EXPECT_EQ(processes.run_and_wait("mark", {"mark"}), 0);
    EXPECT_TRUE(std::filesystem::exists("marked"));
    environment.set("PATH", "/nonexistent");
    EXPECT_EQ(processes.run_and_wait("mark", {"mark"}), ENOENT);
}

// Of the names on the PATH only a regular file that may be run is the
// program: a directory of that name, or a file without the right to run
// it, earlier on the PATH is passed over.
TEST(LinuxProcessRunner, PassesOverWhatCannotBeRun) {
    const testing::ScratchDir dir;
    for (const char* folder : {"folder", "unrunnable", "tools"}) std::filesystem::create_directory(folder);
    std::filesystem::create_directory("folder/mark");
    testing::ScratchDir::write("unrunnable/mark", "#!/bin/sh\n: > wrong\n");
    chmod("unrunnable/mark", 0644);
    testing::ScratchDir::write("tools/mark", "#!/bin/sh\n: > marked\n");
    chmod("tools/mark", 0755);
    const std::filesystem::path here = std::filesystem::current_path();
    for (const char* first : {"folder", "unrunnable"}) {
        testing::FakeEnvironment environment{{"PATH", (here / first).string() + ":" + (here / "tools").string()}};
        LinuxProcessRunner processes(environment);
        EXPECT_EQ(processes.run_and_wait("mark", {"mark"}), 0) << first;
        EXPECT_TRUE(std::filesystem::exists("marked")) << first;
        std::filesystem::remove("marked");
    }
    EXPECT_FALSE(std::filesystem::exists("wrong"));
}

}  // namespace
}  // namespace ktrl
