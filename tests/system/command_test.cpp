#include "system/command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>

#include "linux/linux_file_system.h"
#include "linux/process.h"
#include "support/fake_environment.h"
#include "support/fake_file_system.h"
#include "support/recording_screen.h"
#include "support/scratch_dir.h"
#include "system/program_end.h"

namespace ktrl {
namespace {

using testing::Call;
using testing::FakeEnvironment;
using testing::FakeFileSystem;
using testing::RecordingScreen;
using testing::ScratchDir;

// A run of the program with nothing to take over: what an end reports is
// kept, and an end shows as the ProgramEnd it throws.
class QuietHost final : public Host {
public:
    void install_handlers() override {}
    bool output_is_console() override { return false; }
    bool input_is_console() override { return false; }
    void take_terminal() override {}
    void give_back_terminal() override {}
    void write_standard_output(std::string_view) override {}
    void pause_before_key_wait() override {}
    void discard_typeahead() override {}
    Wakeup wait_for_any_key() override { return Wakeup::none; }
    void hold_signals_to_the_end() override {}
};

class RecordingRunner final : public ProcessRunner {
public:
    int start_error = 0;
    std::string* events = nullptr;
    int run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override {
        if (events != nullptr) *events += "run " + program + " " + arguments.back() + ";";
        return start_error;
    }
};

struct CommandRun {
    explicit CommandRun(ProcessRunner& processes)
        : host_installed(install_host(host)),
          commands_installed(install_command_service(processes, files, environment, files)),
          screen_installed(install_screen_service(screen)) {}

    // What the run ended with: "ran" when the command ran and the program
    // went on, else the report of its end.
    std::string outcome(std::string_view line) {
        return outcome_of([line] { run_command(line); });
    }
    std::string outcome_of(const std::function<void()>& step) {
        try {
            step();
            return "ran";
        } catch (const ProgramEnd&) {
            return screen.written;
        }
    }
    // An interpreter of COMSPEC's, started for real.
    void set_interpreter(const char* name) {
        environment.set("COMSPEC", (std::filesystem::current_path() / name).string());
    }

    ScratchDir dir;
    QuietHost host;
    FakeFileSystem files;
    FakeEnvironment environment;
    RecordingScreen screen;
    Installed host_installed;
    Installed commands_installed;
    Installed screen_installed;
};

TEST(RunCommand, OneCharacterTooManyRunsNothing) {
    FakeEnvironment no_path;
    LinuxProcessRunner processes(no_path);
    CommandRun run(processes);
    ScratchDir::write("record", "#!/bin/sh\necho \"$2\" >> ran.log\n");
    chmod("record", 0755);
    run.set_interpreter("record");
    const std::string fits = "ECHO " + std::string(kMaxCommandLine - 5, 'x');
    EXPECT_EQ(run.outcome(fits), "ran");
    EXPECT_EQ(ScratchDir::read("ran.log"), fits + "\n");
    EXPECT_EQ(run.outcome(fits + "y").find("\r\nIllegal function call in module KTRLCNFG at address "), 0u);
    EXPECT_EQ(ScratchDir::read("ran.log"), fits + "\n");
}

// A command runs with the directory locked, under either interpreter, so
// that two runs in one directory never interleave their files.
TEST(RunCommand, RunsWithTheDirectoryLocked) {
    RecordingRunner runner;
    CommandRun run(runner);
    run.environment.set("COMSPEC", "/bin/interpreter");
    EXPECT_EQ(run.outcome("DEL KATREL.DAT"), "ran");
    EXPECT_EQ(run.files.locks(), 1);
    run.environment.unset("COMSPEC");
    EXPECT_EQ(run.outcome("DEL KATREL.DAT"), "ran");
    EXPECT_EQ(run.files.locks(), 2);
}

// The screen's side of the hand-over comes before and after the command;
// the built-in interpreter's output goes through it.
TEST(RunCommand, TheScreenIsLentAroundTheInterpreter) {
    RecordingRunner runner;
    CommandRun run(runner);
    runner.events = &run.screen.events;
    run.environment.set("COMSPEC", "/bin/interpreter");
    EXPECT_EQ(run.outcome("DEL KATREL.DAT"), "ran");
    EXPECT_EQ(run.screen.events, "lend;run /bin/interpreter DEL KATREL.DAT;take back;");
    EXPECT_EQ(run.screen.written, "");
    run.screen.events.clear();
    run.environment.unset("COMSPEC");
    EXPECT_EQ(run.outcome("DEL KATREL.DAT"), "ran");
    EXPECT_EQ(run.screen.events, "");
    EXPECT_EQ(run.screen.written, "File not found\r\n");
}

// An interpreter the system has no memory to start is "Out of memory"; any
// other refusal to start it is "Illegal function call". The screen is
// taken back either way.
TEST(RunCommand, AnInterpreterThatCannotStartIsReported) {
    const struct {
        int error;
        const char* report;
    } cases[] = {{ENOMEM, "Out of memory"},
                 {EAGAIN, "Out of memory"},
                 {ENOENT, "Illegal function call"},
                 {EACCES, "Illegal function call"}};
    for (const auto& c : cases) {
        RecordingRunner runner;
        runner.start_error = c.error;
        CommandRun run(runner);
        run.environment.set("COMSPEC", "/bin/interpreter");
        const std::string expected = std::string("\r\n") + c.report + " in module KTRLCNFG at address ";
        EXPECT_EQ(run.outcome("DEL KATREL.DAT").find(expected), 0u) << c.error;
        EXPECT_EQ(run.screen.events, "lend;take back;hand back;") << c.error;
    }
}

// The hand-over is undone even when the start of the command throws.
TEST(RunCommand, TheScreenIsTakenBackWhenTheStartThrows) {
    class ThrowingRunner final : public ProcessRunner {
    public:
        int run_and_wait(const std::string&, const std::vector<std::string>&) override { throw std::bad_alloc(); }
    } runner;
    CommandRun run(runner);
    run.environment.set("COMSPEC", "/bin/interpreter");
    EXPECT_THROW(run.outcome("DEL KATREL.DAT"), std::bad_alloc);
    EXPECT_EQ(run.screen.events, "lend;take back;");
}

// Taking the screen back may throw as well. On the normal way out, that
// throw goes on; on the way out of the start's throw, the start's goes on,
// where a second throw would have ended the program on the spot.
TEST(RunCommand, AThrowOfTheTakeBackNeverMeetsAnother) {
    class Runner final : public ProcessRunner {
    public:
        bool start_throws = false;
        int run_and_wait(const std::string&, const std::vector<std::string>&) override {
            if (start_throws) throw std::bad_alloc();
            return 0;
        }
    } runner;
    CommandRun run(runner);
    run.environment.set("COMSPEC", "/bin/interpreter");
    run.screen.take_back_fails = true;
    EXPECT_THROW(run.outcome("DEL KATREL.DAT"), RecordingScreen::TakeBackFailed);
    runner.start_throws = true;
    EXPECT_THROW(run.outcome("DEL KATREL.DAT"), std::bad_alloc);
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// The count includes the descriptor that the iteration itself opens. Both calls include it, so
// comparing two counts is sound while a single count is one too high.
int open_descriptors() {
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// What a reset checks after its commands: the checks leave nothing open
// but the directory's lock, which the first of them takes.
TEST(ResetChecks, ContentsWithNothingLeftOpen) {
    RecordingRunner runner;
    CommandRun run(runner);
    ScratchDir::write("KATREL.DAT", "\r\n");
    keep_ownership_of("KATREL.DAT");
    const int before = open_descriptors();
    require_one_empty_line("KATREL.DAT");
    require_missing("KATREL.BAK");
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(run.files.locks(), 1);
    // Nor when what the commands left is no regular file.
    std::filesystem::remove("KATREL.DAT");
    ASSERT_EQ(mkfifo("KATREL.DAT", 0600), 0);
    EXPECT_EQ(run.outcome_of([] { require_one_empty_line("KATREL.DAT"); })
                  .find("\r\nPath/File access error in module KTRLCNFG at address "),
              0u);
    EXPECT_EQ(open_descriptors(), before);
}

// The new data file takes the old one's mode (and, for root, its owner)
// through the descriptor that writes it, before it has its name: nothing
// is opened by name to give it away.
TEST(ResetChecks, TheNewDataFileTakesTheOldOwnershipThroughItsDescriptor) {
    RecordingRunner runner;
    CommandRun run(runner);
    ScratchDir::write("KATREL.DAT", "statistics");
    chmod("KATREL.DAT", 0640);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("KATREL.DAT", 4321, 4322), 0);
    }
    keep_ownership_of("KATREL.DAT");
    EXPECT_EQ(run.outcome("DEL KATREL.DAT"), "ran");
    EXPECT_EQ(run.outcome("ECHO. > KATREL.DAT"), "ran");
    EXPECT_EQ(run.files.opened_for_writing(), "(unnamed);");
    struct stat info {};
    ASSERT_EQ(stat("KATREL.DAT", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
    EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "\r\n");
}

// After an interpreter of COMSPEC's, the file it left takes the ownership,
// but only where it has no other name: a hard link to another file put in
// its place gives that file nothing.
TEST(ResetChecks, TheInterpretersFileTakesTheOwnershipUnlessItIsAHardLink) {
    for (const bool linked : {false, true}) {
        FakeEnvironment no_path;
        LinuxProcessRunner processes(no_path);
        CommandRun run(processes);
        ScratchDir::write("victim", "someone else's");
        chmod("victim", 0600);
        ScratchDir::write("KATREL.DAT", "statistics");
        chmod("KATREL.DAT", 0604);
        ScratchDir::write("interpreter", linked ? "#!/bin/sh\nrm -f KATREL.DAT; ln victim KATREL.DAT\n"
                                                : "#!/bin/sh\nrm -f KATREL.DAT; printf '\\r\\n' > KATREL.DAT\n");
        chmod("interpreter", 0755);
        run.set_interpreter("interpreter");
        keep_ownership_of("KATREL.DAT");
        EXPECT_EQ(run.outcome("ECHO. > KATREL.DAT"), "ran");
        struct stat info {};
        ASSERT_EQ(stat("victim", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << linked;
        ASSERT_EQ(stat("KATREL.DAT", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, linked ? 0600u : 0604u) << linked;
        // The owner first, then the mode that a change of owner may clear.
        EXPECT_EQ(run.files.owner_and_mode_calls(), linked ? "" : "chown;chmod;") << linked;
    }
}

// Only a sticky directory keeps another user's file from a removal, and
// not from root or from the directory's owner: each of these is let through.
TEST(ResetChecks, OnlyAStickyDirectoryKeepsAnotherUsersFile) {
    enum class Who : std::uint8_t { another_user, the_directorys_owner, root };
    const struct {
        const char* what;
        bool sticky;
        Who who;
    } cases[] = {{"not sticky, run by another user", false, Who::another_user},
                 {"sticky, run by the directory's owner", true, Who::the_directorys_owner},
                 {"sticky, run by root", true, Who::root}};
    for (const auto& c : cases) {
        RecordingRunner runner;
        CommandRun run(runner);
        ScratchDir::write("KATREL.DAT", "statistics");
        if (c.who == Who::root && geteuid() == 0) {  // the directory and the file another user's
            ASSERT_EQ(chown(".", 4321, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(chown("KATREL.DAT", 4322, static_cast<gid_t>(-1)), 0);
        }
        chmod(".", c.sticky ? 01777 : 0777);
        struct stat directory {};
        ASSERT_EQ(stat(".", &directory), 0);
        run.files.run_as(c.who == Who::root                   ? 0
                         : c.who == Who::the_directorys_owner ? directory.st_uid
                                                              : directory.st_uid + 1);
        EXPECT_EQ(run.outcome_of([] { require_directory_changes({"KATREL.DAT", "KATREL.BAK"}); }), "ran") << c.what;
        EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "statistics") << c.what;
    }
}

// With the built-in interpreter a reset that could not finish changes
// nothing: the directory must take a removal of each file and a new file.
TEST(ResetChecks, ADirectoryThatWouldRefuseTheResetIsRefusedFirst) {
    const struct {
        const char* what;
        bool refused_access;
        bool sticky_and_another_user;
        bool backup_a_directory;
    } cases[] = {{"the directory may not be written", true, false, false},
                 {"sticky, and the file another user's", false, true, false},
                 {"a directory of the backup's name", false, false, true},
                 {"a directory that takes it all", false, false, false}};
    for (const auto& c : cases) {
        RecordingRunner runner;
        CommandRun run(runner);
        ScratchDir::write("KATREL.DAT", "statistics");
        if (c.backup_a_directory) std::filesystem::create_directory("KATREL.BAK");
        if (c.refused_access) run.files.fail(Call::access, 1, EACCES);
        if (c.sticky_and_another_user) {
            chmod(".", 01777);
            struct stat directory {};
            stat(".", &directory);
            run.files.run_as(directory.st_uid + 1);
        }
        const bool refused = c.refused_access || c.sticky_and_another_user || c.backup_a_directory;
        const std::string outcome = run.outcome_of([] { require_directory_changes({"KATREL.DAT", "KATREL.BAK"}); });
        EXPECT_EQ(outcome.find("\r\nPath/File access error in module KTRLCNFG at address ") == 0, refused) << c.what;
        EXPECT_EQ(outcome == "ran", !refused) << c.what;
        EXPECT_EQ(ScratchDir::read("KATREL.DAT"), "statistics") << c.what;
    }
}

}  // namespace
}  // namespace ktrl
