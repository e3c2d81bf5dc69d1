#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

// The pen, the cursor shape and mark, and the keypad as the entry had them.
// xterm-256color's own sgr0 is ESC ( B CSI m.
constexpr std::string_view kGivenBack = "\x1b(B\x1b[m\x1b[0 q\x1b[?25h\x1b[?1l\x1b>";

std::string garbage() {
    std::string junk = "\x1b[H\x1b[41;93m";
    for (int i = 0; i < 30; ++i) junk += "$ garbage from another program\r\n";
    return junk + "\x1b[0m";
}

bool banner_and_menu_shown(const Emulator& e) {
    return e.row_text(2).compare(33, 12, "KaTrel v1.10") == 0 && e.row_text(5).compare(4, kMenu.size(), kMenu) == 0 &&
           e.cell(1, 1).code == 220 && e.cell(1, 1).foreground == 13;
}

bool ends_with(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The menu asked, with "ab" typed at it.
bool typed_at_the_menu(PtyRun& run) {
    if (!run.wait_for_text(5, 5, kMenu)) return false;
    run.send("ab");
    return run.wait_for_text(5, 71, "ab");
}

// The screen painted again, the typed answer in it; then a break ends the run.
void expect_repainted_then_break(PtyRun& run) {
    EXPECT_TRUE(run.wait_for(banner_and_menu_shown));
    EXPECT_TRUE(run.wait_for_text(5, 71, "ab"));
    EXPECT_EQ(run.press_until_exit("\x03"), 0);
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, AtAQuestionGivesTheTerminalBackAndDiesOfIt) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("typed");
    ASSERT_TRUE(run.wait_for_text(5, 71, "typed"));
    run.signal(GetParam());
    EXPECT_EQ(run.wait_exit(), -GetParam());
    EXPECT_TRUE(ends_with(run.output(), kGivenBack));
    EXPECT_TRUE(run.screen().cursor_visible());
    EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGALRM, SIGUSR1,
                                           SIGUSR2, SIGPROF, SIGVTALRM, SIGPOLL, SIGXCPU, SIGSYS, SIGTRAP, SIGPWR,
                                           SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX));

// An entry whose hand-back is long gets all of it at a signal's end, never a
// part that leaves the keypad mode on.
TEST(Signals, ALongHandBackIsSentWhole) {
    WorkDir entries;
    std::string long_rmkx;
    for (int i = 0; i < 100; ++i) long_rmkx += "\\E[m";
    long_rmkx += "\\E[?1l\\E>";
    const std::string source = entries.write_file(
        "long.src", "xterm-long-rmkx|xterm with a long rmkx,\n\trmkx=" + long_rmkx + ",\n\tuse=xterm-256color,\n",
        0644);
    const std::string compile = "tic -x -o " + entries.path() + " " + source + " 2>/dev/null";
    if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "tic could not compile an entry";
    WorkDir dir;
    RunOptions options;
    options.env = {"TERMINFO=" + entries.path(), "TERM=xterm-long-rmkx"};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_exit(), -SIGTERM);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "\x1b[m";
    expected += "\x1b[?1l\x1b>";
    EXPECT_TRUE(ends_with(run.output(), expected))
        << ::testing::PrintToString(run.output().substr(run.output().size() - 40));
}

// A signal the program was started with blocked stays blocked, the seldom
// ones whose handlers come late included: sent, it waits, and the run ends
// as it would have.
TEST(Signals, AnInheritedBlockIsKept) {
    WorkDir dir;
    RunOptions options;
    options.blocked_signals = {SIGUSR1, SIGRTMIN + 3, SIGTERM};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    for (const int blocked : options.blocked_signals) run.signal(blocked);
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

// A resize and a continue are let through to the waits for keys even where
// the program was started with them blocked: the screen follows at once.
TEST(Signals, AResizeAndAContinueComeThroughAnInheritedBlock) {
    WorkDir dir;
    RunOptions options;
    options.blocked_signals = {SIGWINCH, SIGCONT};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.show_before(garbage());
    run.resize(30, 100);
    ASSERT_TRUE(run.wait_for(banner_and_menu_shown));
    run.signal(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    run.show_before(garbage());
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for(banner_and_menu_shown));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
}

// Started under nohup, or in the background by a shell without job control,
// the program keeps the hang-up or the interrupt ignored as it found it, and
// so do the commands it runs.
TEST(Signals, AnInheritedIgnoreIsKept) {
    for (const int ignored : {SIGHUP, SIGINT, SIGQUIT}) {
        WorkDir dir;
        RunOptions options;
        options.ignored_signals = {ignored};
        PtyRun run(dir, options);
        ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
        run.signal(ignored);  // dropped as it is sent, or pending before the q is read
        run.send("q\r");
        EXPECT_EQ(run.wait_exit(), 0) << ignored;
    }
    WorkDir tools;
    const std::string interpreter =
        tools.write_file("interpreter", "#!/bin/sh\ngrep SigIgn /proc/$$/status > ignored\n", 0755);
    WorkDir dir;
    RunOptions options;
    options.ignored_signals = {SIGINT};
    options.env = {"COMSPEC=" + interpreter};
    const RedirectedResult result = run_redirected(dir, "r\r", options);
    const std::string mask = dir.files()["ignored"];
    ASSERT_GT(mask.size(), 9u) << result.output;
    const unsigned long ignored = std::stoul(mask.substr(mask.find_first_of("0123456789abcdef", 7)), nullptr, 16);
    EXPECT_NE(ignored & (1UL << (SIGINT - 1)), 0u) << mask;
}

// Stopped, then continued in the background, the program leaves the
// terminal as the shell has it until it is continued in the foreground.
TEST(Signals, ContinuedInTheBackgroundLeavesTheTerminalToTheShell) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(typed_at_the_menu(run));
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.wait_stopped());
    ASSERT_TRUE(run.to_background());
    run.signal(SIGCONT);
    // Running in the background it cannot read its keys, and bash's fg
    // continues only a stopped job: it stops itself, as a read would.
    EXPECT_TRUE(run.wait_stopped());
    EXPECT_TRUE(run.terminal_settings_unchanged()) << "raw mode under the shell";
    run.show_before(garbage());
    ASSERT_TRUE(run.to_foreground());
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for_raw_mode());
    expect_repainted_then_break(run);
}

// A file-size limit is a write error like a full disk: reported, and the old
// file kept, with no temporary file left behind.
TEST(Signals, AFileSizeLimitIsAWriteError) {
    WorkDir dir;
    dir.write("KATREL.CFG", "kept\r\n");
    RunOptions options;
    options.file_size_limit = 600;
    const RedirectedResult result = run_redirected(dir, "c\ra\rb\rc\rd\re\r1\r0\r1.1\r", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("\r\nDisk full in module KTRLCNFG at address "), std::string::npos) << result.output;
    EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", "kept\r\n"}}));
}

// Ctrl-Z while a command runs stops the command, and the program with it,
// so that the shell has the terminal; fg goes on with both. The command
// becomes the sleep it ends in: a shell stopped while it starts a program
// (in vfork, before the exec) never reports the stop, to us or to a shell.
TEST(Signals, StoppedWhileACommandRunsStopsTheProgramToo) {
    WorkDir tools;
    const std::string interpreter =
        tools.write_file("interpreter", "#!/bin/sh\n" + std::string(kResetLinesCarriedOut) + "exec sleep 0.3\n", 0755);
    WorkDir dir;
    RunOptions options;
    options.env = {"COMSPEC=" + interpreter};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    ASSERT_TRUE(run.wait_for_terminal_lent());
    const auto sleeping = [&run] {
        std::ifstream comm("/proc/" + std::to_string(run.foreground_group()) + "/comm");
        std::string name;
        return std::getline(comm, name) && name == "sleep";
    };
    ASSERT_TRUE(run.wait_until(sleeping));
    run.send("\x1a");  // the terminal's suspend character, for the command's group
    ASSERT_TRUE(run.wait_stopped());
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(dir.files(), (Files{{"KATREL.DAT", "\r\n"}}));
}

// Reads output until `holds` is true of the run's files, for at most a second.
bool files_come_to(PtyRun& run, const WorkDir& dir, const std::function<bool(const Files&)>& holds) {
    for (int i = 0; i < 500; ++i) {
        if (holds(dir.files())) return true;
        run.settle(2ms);
    }
    return false;
}

bool process_gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {  // 5 s, for a loaded machine
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto close_paren = line.rfind(')');
        if (close_paren != std::string::npos && line.compare(close_paren + 2, 1, "Z") == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// An ending signal while a command runs reaches the command's whole process
// group: what it started in the background ends too. Our own crash reaches
// it as a plain SIGTERM.
// The program ends after its command has: a command that takes a moment
// to end has ended, and written its last words, when the program is gone.
TEST(Signals, AnEndingSignalIsPassedToTheRunningCommandsGroup) {
    for (const int signal_number : {SIGTERM, SIGSEGV}) {
        WorkDir tools;
        const std::string interpreter = tools.write_file("interpreter",
                                                         "#!/bin/sh\ntrap 'sleep 0.1; echo term > got; exit 0' TERM\n"
                                                         "trap 'echo segv > got; exit 0' SEGV\n"
                                                         "sleep 30 &\necho $! > sleep.pid\nwait\n",
                                                         0755);
        WorkDir dir;
        RunOptions options;
        options.env = {"COMSPEC=" + interpreter};
        PtyRun run(dir, options);
        ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
        run.send("r\r");
        // The traps are set before the background sleep starts.
        ASSERT_TRUE(files_come_to(run, dir, [](const Files& files) { return files.count("sleep.pid") != 0; }));
        run.signal(signal_number);
        EXPECT_EQ(run.wait_exit(), -signal_number);
        // The interpreter's trap runs once its wait returns, after our end.
        EXPECT_TRUE(files_come_to(run, dir, [](const Files& files) {
            const auto got = files.find("got");
            return got != files.end() && !got->second.empty();
        }));
        EXPECT_EQ(dir.files()["got"], "term\n") << signal_number;
        EXPECT_TRUE(run.screen().cursor_visible());
        EXPECT_TRUE(process_gone(std::stoi(dir.files()["sleep.pid"]))) << "the command's sleep was left running";
    }
}

// Each stop, the second as the first, gives the terminal back.
TEST(Signals, StopGivesTheTerminalBackAndContinueRepaints) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(typed_at_the_menu(run));
    for (int stop = 1; stop <= 2; ++stop) {
        run.signal(SIGTSTP);
        ASSERT_TRUE(run.wait_stopped()) << stop;
        run.settle(50ms);
        EXPECT_TRUE(run.terminal_settings_unchanged()) << stop;
        EXPECT_TRUE(run.screen().cursor_visible()) << stop;
        run.show_before(garbage());  // the shell writes while we are stopped
        run.signal(SIGCONT);
        ASSERT_TRUE(run.wait_for_raw_mode()) << stop;
        ASSERT_TRUE(run.wait_for(banner_and_menu_shown)) << stop;
        EXPECT_TRUE(run.wait_for_text(5, 71, "ab")) << stop;
        EXPECT_EQ(run.screen().row_text(10), std::string(80, ' ')) << stop;
    }
    run.send("\x7f\x7fq\r");
    EXPECT_EQ(run.wait_exit(), 0);
}

// SIGSTOP cannot be caught: the terminal stays as the program had it, and
// the continue paints the screen again over whatever was written meanwhile.
TEST(Signals, StopFromOutsideThenContinueRepaints) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(typed_at_the_menu(run));
    run.signal(SIGSTOP);
    ASSERT_TRUE(run.wait_stopped());
    run.show_before(garbage());
    run.signal(SIGCONT);
    expect_repainted_then_break(run);
}

// Resizes while the program is busy drawing: the screen in the end is the
// model, at the last size.
TEST(Signals, ResizesWhileDrawing) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    for (int i = 0; i < 20; ++i) {
        run.send(std::string(1, static_cast<char>('a' + i)));
        run.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
    }
    run.resize(25, 80);
    EXPECT_TRUE(run.wait_for(banner_and_menu_shown));
    EXPECT_TRUE(run.wait_for_text(5, 71, "abcdefghij"));
    EXPECT_TRUE(run.wait_for_text(6, 1, "klmnopqrst"));
    EXPECT_EQ(run.press_until_exit("\x03"), 0);
}

TEST(Signals, ResizeRepaintsTheWholeModel) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.show_before(garbage());
    run.resize(30, 100);
    ASSERT_TRUE(run.wait_for(banner_and_menu_shown));
    EXPECT_EQ(run.screen().row_text(10).substr(0, 80), std::string(80, ' '));
    run.resize(20, 60);  // smaller: the top-left part
    run.show_before(garbage());
    ASSERT_TRUE(run.wait_for([](const Emulator& e) { return e.row_text(2).compare(33, 12, "KaTrel v1.10") == 0; }));
    run.send("q\r");
    EXPECT_EQ(run.wait_exit(), 0);
}

// Whether the program holds a file with no name open: its new text on the way.
bool writes_an_unnamed_file(pid_t pid) {
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", unreadable)) {
        std::error_code gone;
        if (std::filesystem::read_symlink(entry.path(), gone).string().ends_with(" (deleted)")) return true;
    }
    return false;
}

// A kill while the new text is written: the old KATREL.CFG stays as it
// was; and where there was none, there is none, never an empty one.
struct WriteKilled {
    const char* before;  // KATREL.CFG before the run, nullptr for none
};

class TermDuringTheWrite : public ::testing::TestWithParam<WriteKilled> {};

TEST_P(TermDuringTheWrite, LeavesTheOldFileOrNone) {
    WorkDir dir;
    if (GetParam().before) dir.write("KATREL.CFG", GetParam().before);
    RunOptions options;
    options.binary = KTRLCNFG_SLOW_WRITES_BINARY;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("c\r" + std::string(8, '\r'));
    ASSERT_TRUE(run.wait_until([&run] { return writes_an_unnamed_file(run.pid()); }))
        << "the temporary file was never made";
    const Files kept = GetParam().before ? Files{{"KATREL.CFG", GetParam().before}} : Files{};
    EXPECT_EQ(dir.files(), kept);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_exit(), -SIGTERM);
    EXPECT_EQ(dir.files(), kept);
}

INSTANTIATE_TEST_SUITE_P(Signals, TermDuringTheWrite,
                         ::testing::Values(WriteKilled{"working configuration\r\n"}, WriteKilled{nullptr}));

// The reset's new data file is written as KATREL.CFG is: a kill while it is
// written leaves none (the reset had removed the old one), never an empty one.
TEST(Signals, TermDuringTheResetsWriteLeavesNoEmptyDataFile) {
    WorkDir dir;
    dir.write("KATREL.DAT", "statistics");
    RunOptions options;
    options.binary = KTRLCNFG_SLOW_WRITES_BINARY;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    ASSERT_TRUE(run.wait_until([&run] { return writes_an_unnamed_file(run.pid()); }))
        << "the new data file was never begun";
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_exit(), -SIGTERM);
    EXPECT_EQ(dir.files(), Files{});
}

// Where KATREL.CFG must be written in place (the sysop may write the file
// but not its directory), a kill while it is written waits for the write:
// the file holds the whole new text, never a part of it.
TEST(Signals, TermDuringAnInPlaceWriteLeavesTheWholeNewText) {
    WorkDir tools;
    chmod(tools.path().c_str(), 0755);
    RunOptions options;
    options.binary = tools.path() + "/ktrlcnfg";
    std::filesystem::copy_file(KTRLCNFG_SLOW_WRITES_BINARY, options.binary);
    options.unprivileged = true;
    WorkDir dir;
    dir.write("KATREL.CFG", "working configuration\r\n");
    chmod((dir.path() + "/KATREL.CFG").c_str(), 0666);
    // Root's directory is not nobody's to write; an ordinary user's own is
    // not theirs once its write bits are gone.
    chmod(dir.path().c_str(), geteuid() == 0 ? 0755 : 0555);
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("c\r" + std::string(8, '\r'));
    ASSERT_TRUE(files_come_to(run, dir, [](const Files& files) { return files.at("KATREL.CFG").empty(); }))
        << "the file was never cut";
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait_exit(), -SIGTERM);
    const std::string text = dir.files().at("KATREL.CFG");
    // Eight empty answers and the explanations.
    EXPECT_EQ(text.size(), 876u);
    EXPECT_EQ(text.substr(0, 16), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

// A file with a second name is written in place, so that both names see the
// new text. A signal sent from outside while it is cut and written, the
// crash signals sent with kill included, waits for the write: both names
// hold the whole new text, never a part of it.
class SignalDuringAnInPlaceWrite : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAnInPlaceWrite, LeavesTheWholeNewTextUnderEveryName) {
    const int signal_number = GetParam();
    WorkDir dir;
    dir.write("KATREL.CFG", "working configuration\r\n");
    ASSERT_EQ(link((dir.path() + "/KATREL.CFG").c_str(), (dir.path() + "/SCANNER.CFG").c_str()), 0);
    RunOptions options;
    options.binary = KTRLCNFG_SLOW_WRITES_BINARY;
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("c\r" + std::string(8, '\r'));
    ASSERT_TRUE(files_come_to(run, dir, [](const Files& files) { return files.at("KATREL.CFG").empty(); }))
        << "the file was never cut";
    run.signal(signal_number);
    EXPECT_EQ(run.wait_exit(), -signal_number);
    const Files files = dir.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("KATREL.CFG").size(), 876u) << signal_number;  // eight empty answers and the explanations
    EXPECT_EQ(files.at("SCANNER.CFG"), files.at("KATREL.CFG"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAnInPlaceWrite,
                         ::testing::Values(SIGTERM, SIGHUP, SIGRTMIN, SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGFPE,
                                           SIGILL));

TEST(Signals, TermDuringTheKeyWait) {
    WorkDir dir;
    mkdir((dir.path() + "/KATREL.CFG").c_str(), 0755);
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("c\r" + std::string(8, '\r'));
    ASSERT_TRUE(run.wait_for_text(19, 1, kKeyWait));
    run.signal(SIGHUP);
    EXPECT_EQ(run.wait_exit(), -SIGHUP);
    EXPECT_TRUE(run.screen().cursor_visible());
}

}  // namespace
}  // namespace ktrl::testing
