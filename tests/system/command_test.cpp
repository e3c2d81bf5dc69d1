#include "system/command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "system/command_interpreter.h"
#include "system/program_end.h"
#include "support/scratch_dir.h"

namespace ktrl {
namespace {

using testing::ScratchDir;

TEST(ArgumentText, SlashCAndTheLineAsPassed) {
    EXPECT_EQ(argument_text("DEL KATREL.DAT"), "/C DEL KATREL.DAT");
    EXPECT_EQ(argument_text(""), "");
    EXPECT_EQ(argument_text("  x  "), "/C   x  ");
    EXPECT_EQ(argument_text(std::string(kMaxCommandLine, 'a')).size(), 127u);
}

struct BuiltinCase {
    const char* what;
    const char* before;  // files present: name=contents;...
    const char* command;
    const char* shown;
    const char* after;   // the directory afterwards: name=contents;...
};

void make_files(std::string_view spec) {
    while (!spec.empty()) {
        const auto end = std::min(spec.find(';'), spec.size());
        const std::string_view item = spec.substr(0, end);
        const auto equals = item.find('=');
        ScratchDir::write(std::string(item.substr(0, equals)), std::string(item.substr(equals + 1)));
        spec.remove_prefix(std::min(end + 1, spec.size()));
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
    EXPECT_EQ(run_builtin_command(c.command), c.shown) << c.what;
    EXPECT_EQ(describe_files(), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Builtin, ::testing::Values(
    BuiltinCase{"del", "KATREL.DAT=x;KATREL.BAK=y", "DEL KATREL.DAT", "", "KATREL.BAK=y;"},
    BuiltinCase{"del missing", "", "DEL KATREL.BAK", "File not found\r\n", ""},
    BuiltinCase{"erase, any case", "A.TXT=1", "erase A.TXT", "", ""},
    BuiltinCase{"del outside the directory", "", "DEL ../x", "File not found\r\n", ""},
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

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// run_command ends the program; each case runs in a child of its own.
void run_and_report_status(std::string_view line) {
    install_report_output({[](std::string_view) {}, [] {}});
    try {
        run_command(line);
    } catch (const ProgramEnd& end) {
        std::_Exit(10 + end.status);
    }
    std::_Exit(0);
}

TEST(RunCommand, OneCharacterTooManyRunsNothing) {
    ScratchDir dir;
    ScratchDir::write("record", "#!/bin/sh\necho \"$2\" >> ran.log\n");
    chmod("record", 0755);
    setenv("COMSPEC", (std::filesystem::current_path() / "record").c_str(), 1);
    const std::string fits = "ECHO " + std::string(kMaxCommandLine - 5, 'x');
    EXPECT_EXIT(run_and_report_status(fits), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ScratchDir::read("ran.log"), fits + "\n");
    EXPECT_EXIT(run_and_report_status(fits + "y"), ::testing::ExitedWithCode(10), "");
    EXPECT_EQ(ScratchDir::read("ran.log"), fits + "\n");
    unsetenv("COMSPEC");
}

}  // namespace
}  // namespace ktrl
