#include "system/command_interpreter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "linux/linux_file_system.h"
#include "linux/linux_own_process.h"
#include "support/fake_file_system.h"
#include "support/scratch_dir.h"

namespace ktrl {
namespace {

using testing::Call;
using testing::FakeFileSystem;
using testing::ScratchDir;

struct BuiltinCase {
    const char* what;
    const char* before;  // files present: name=contents;...
    const char* command;
    const char* shown;
    const char* after;  // the directory afterwards: name=contents;...
};

void make_files(std::string_view listing) {
    while (!listing.empty()) {
        const auto end = std::min(listing.find(';'), listing.size());
        const std::string_view item = listing.substr(0, end);
        const auto equals = item.find('=');
        ScratchDir::write(std::string(item.substr(0, equals)), std::string(item.substr(equals + 1)));
        listing.remove_prefix(std::min(end + 1, listing.size()));
    }
}

std::string describe_files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += name + "=" + ScratchDir::read(name) + ";";
    return out;
}

class Builtin : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(Builtin, CarriesOutTheCommand) {
    const BuiltinCase& c = GetParam();
    ScratchDir dir;
    make_files(c.before);
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    EXPECT_EQ(run_builtin_command(files, own_process, c.command), c.shown) << c.what;
    EXPECT_EQ(describe_files(), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Builtin,
    ::testing::Values(
        BuiltinCase{"del", "KATREL.DAT=x;KATREL.BAK=y", "DEL KATREL.DAT", "", "KATREL.BAK=y;"},
        BuiltinCase{"del missing", "", "DEL KATREL.BAK", "File not found\r\n", ""},
        BuiltinCase{"erase, any case", "A.TXT=1", "erase A.TXT", "", ""},
        BuiltinCase{"del outside the directory", "", "DEL ../x", "File not found\r\n", ""},
        BuiltinCase{"del by a path, even to a file here", "A.TXT=1", "DEL ./A.TXT", "File not found\r\n", "A.TXT=1;"},
        BuiltinCase{"del without a name", "", "DEL", "Required parameter missing\r\n", ""},
        BuiltinCase{"echo. to a new file", "", "ECHO. > KATREL.DAT", "", "KATREL.DAT=\r\n;"},
        BuiltinCase{"echo. replaces", "KATREL.DAT=old stats", "ECHO. > KATREL.DAT", "", "KATREL.DAT=\r\n;"},
        BuiltinCase{"echo appends", "LOG=a\r\n", "ECHO b >> LOG", "", "LOG=a\r\nb\r\n;"},
        BuiltinCase{"echo to the screen", "", "ECHO hello there", "hello there\r\n", ""},
        BuiltinCase{"echo. to the screen", "", "ECHO.", "\r\n", ""},
        BuiltinCase{"echo alone", "", "echo", "ECHO is on\r\n", ""},
        BuiltinCase{"redirect outside", "", "ECHO. > /tmp/x", "File creation error\r\n", ""},
        BuiltinCase{"unknown", "", "FORMAT C:", "Bad command or file name\r\n", ""},
        BuiltinCase{"no shell", "", "rm -rf . ; echo", "Bad command or file name\r\n", ""},
        BuiltinCase{"empty", "", "", "", ""}));

// Whatever stands under the name, the redirection writes only into a
// regular file of that name: never through a link, never into a FIFO or a
// device, and it never waits on one.
TEST(Builtin, RedirectionWritesOnlyARegularFile) {
    ScratchDir dir;
    ScratchDir::write("victim", "precious");
    std::filesystem::create_symlink("victim", "KATREL.DAT");
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    EXPECT_EQ(run_builtin_command(files, own_process, "ECHO. > KATREL.DAT"), "File creation error\r\n");
    EXPECT_EQ(ScratchDir::read("victim"), "precious");
    std::filesystem::remove("KATREL.DAT");
    ASSERT_EQ(mkfifo("KATREL.DAT", 0600), 0);
    EXPECT_EQ(run_builtin_command(files, own_process, "ECHO. > KATREL.DAT"), "File creation error\r\n");
    EXPECT_EQ(run_builtin_command(files, own_process, "ECHO. >> KATREL.DAT"), "File creation error\r\n");
    EXPECT_TRUE(std::filesystem::is_fifo("KATREL.DAT"));
}

TEST(Builtin, FailuresOfTheFileWorkAreShown) {
    ScratchDir dir;
    ScratchDir::write("KATREL.DAT", "stats");
    FakeFileSystem files;
    files.fail(Call::unlink, 1, EACCES);
    EXPECT_EQ(run_builtin_command(files, files, "DEL KATREL.DAT"), "Access denied\r\n");
    EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "stats");
    // A file written anew is never cut first: the old text stays whole.
    files.fail(Call::write, 1, ENOSPC);
    EXPECT_EQ(run_builtin_command(files, files, "ECHO. > KATREL.DAT"), "Write failure\r\n");
    EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "stats");
    files.fail(Call::open_unnamed, 2, EMFILE);
    EXPECT_EQ(run_builtin_command(files, files, "ECHO. > KATREL.DAT"), "File creation error\r\n");
    EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "stats");
    EXPECT_EQ(files.opened_for_writing(), "(unnamed);");  // never the file itself
}

}  // namespace
}  // namespace ktrl
