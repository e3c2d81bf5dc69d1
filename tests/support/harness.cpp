#include "support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ktrl::testing {

namespace {

// The program of the session, for the session leader's fg handler.
volatile pid_t session_program = 0;

using Clock = std::chrono::steady_clock;

// An extra variable replaces the default of the same name: "TERM=vt100" gives the prefix "TERM=",
// which removes the xterm entry before the new one is added. The equals sign belongs to the
// prefix, so that setting TERM leaves a name such as TERMINFO alone.
std::vector<std::string> child_environment(const RunOptions& options) {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    for (const std::string& extra : options.env) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(extra);
    }
    return env;
}

[[noreturn]] void exec_program(const RunOptions& options, const std::string& dir) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    constexpr uid_t kNobody = 65534;
    if (options.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = {options.binary};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (options.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const int signal_number : options.ignored_signals) ::signal(signal_number, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal_number : options.blocked_signals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    if (options.close_input) close(STDIN_FILENO);
    if (options.close_output) close(STDOUT_FILENO);
    execve(options.binary.c_str(), argv.data(), envp.data());
    _exit(127);
}

// An exit code of 3 stays 3 and an end by SIGTERM becomes -15, so one number tells both kinds
// apart.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return 1000;
}

// Compared field by field, since the structure may hold padding and members that do not matter
// here, which a memcmp of the whole would include.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

WorkDir::WorkDir() {
    // mkdtemp() writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ktrlcnfg-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

WorkDir::~WorkDir() {
    // A test may have taken the owner's rights from the directory, which would keep its entries
    // from being removed, so they are added back first. Errors go to `ignored` because a
    // destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WorkDir::write(const std::string& name, std::string_view contents) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << contents;
}

std::string WorkDir::write_file(const std::string& name, std::string_view contents, mode_t mode) const {
    write(name, contents);
    std::string path = path_ + "/" + name;
    // Set after the contents are written, so that the umask does not narrow the mode and even a
    // read-only file can be filled.
    chmod(path.c_str(), mode);
    return path;
}

// Lists the top level alone. A symbolic link to a file appears under its own name with the
// contents of its target.
Files WorkDir::files() const {
    Files found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && !entry.is_symlink()) {
            found[name] = "<dir>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        found[name] = contents.str();
    }
    return found;
}

PtyRun::PtyRun(const WorkDir& dir, const RunOptions& options)
    : emulator_(options.rows, options.columns), keypad_as_xterm_(options.keypad_as_xterm),
      answer_delay_(options.answer_delay) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Without the close-on-exec flags the program would inherit both ends, and closing the
    // tester's master would no longer hang up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Taken before anything runs on the terminal; the destructor compares the settings at the end
    // with these.
    tcgetattr(slave_, &before_);
    send(options.typed_before_start);
    int pid_pipe[2];
    if (pipe2(pid_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    leader_ = fork();
    if (leader_ < 0) throw std::runtime_error("fork failed");
    if (leader_ == 0) run_session(options, dir.path(), pid_pipe[1]);
    // The tester's copy of the write end must go before the read. Then a session that dies without
    // reporting gives end of file, and pid_ becomes -1, instead of a read that waits for ever.
    close(pid_pipe[1]);
    if (::read(pid_pipe[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) pid_ = -1;
    close(pid_pipe[0]);
}

// As a login shell would: a session on the terminal, and the program in a
// foreground process group of its own, so that job control works for it.
// The session leader ends as the program did.
void PtyRun::run_session(const RunOptions& options, const std::string& dir, int report_fd) {
    close(master_);  // only the tester holds the other side, so that closing it hangs up
    // A terminal can become the controlling one just for a session leader that has none yet, so
    // this comes before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    ::signal(SIGTTOU, SIG_IGN);
    // The tester asks for bg and fg with these; only the session may change
    // the terminal's foreground group.
    ::signal(SIGUSR1, [](int) { tcsetpgrp(STDIN_FILENO, getpgrp()); });
    ::signal(SIGUSR2, [](int) { tcsetpgrp(STDIN_FILENO, session_program); });
    const pid_t program = fork();
    if (program == 0) {
        // As a shell does, in the child too: the program must be the
        // terminal's foreground before it runs, or its first change of the
        // terminal's mode stops it with SIGTTOU (SIGTTOU is still ignored here).
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        ::signal(SIGTTOU, SIG_DFL);
        exec_program(options, dir);
    }
    // Done on both sides of the fork, since either process may run first and each needs the group
    // to exist before it names it as the foreground.
    setpgid(program, program);
    session_program = program;
    tcsetpgrp(STDIN_FILENO, program);
    // The report comes last: once the tester has the pid, the program's group is in the foreground
    // and session_program is set, so SIGUSR2 can be handled.
    if (::write(report_fd, &program, sizeof program) < 0) _exit(124);
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {}
    // The leader dies of the same signal, with the default action restored, so that the tester
    // reads the program's end from the leader's status.
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1000);
}

PtyRun::~PtyRun() {
    if (!exited_ && pid_ > 0) kill(pid_, SIGCONT);
    // Whatever the test looked at, a run that ended by itself must have
    // given the terminal back as it found it.
    if (exited_) {
        EXPECT_TRUE(terminal_settings_unchanged()) << "terminal settings changed by the run";
        if (master_ >= 0 && keypad_as_xterm_) {  // a hung-up terminal takes nothing more
            EXPECT_FALSE(emulator_.cursor_keys_in_application_mode()) << "keypad transmit mode left on";
        }
    }
    // The kill goes to the program and not to the leader, whose own wait then returns and which
    // ends in the same way; the blocking reap() collects it, so no process is left behind.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

// The terminal may take fewer bytes than offered, so the rest is sent in further rounds. An
// interrupted write is repeated; on another error the remaining bytes are dropped.
void PtyRun::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// One round of the exchange: delivers the answers that are due, waits for output and reads at most
// one buffer of it. True means that bytes came, so pump(0ms) in a loop drains what is there
// without waiting.
bool PtyRun::pump(std::chrono::milliseconds wait) {
    if (master_ < 0) {
        // After hang_up() there is nothing to poll; sleeping keeps the callers' loops from
        // spinning until their limit.
        std::this_thread::sleep_for(wait);
        return false;
    }
    const auto deadline = Clock::now() + wait;
    for (;;) {
        while (!delayed_answers_.empty() && delayed_answers_.front().first <= Clock::now()) {
            send(delayed_answers_.front().second);
            delayed_answers_.pop_front();
        }
        auto until = deadline;
        // The poll must wake for the next delayed answer too. With a wait of 100 ms and an answer
        // due in 30, it polls for 30, sends the answer, then polls for the remaining 70.
        if (!delayed_answers_.empty()) until = std::min(until, delayed_answers_.front().first);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0))) > 0) break;
        if (Clock::now() >= deadline) return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    // As in a real terminal, the answers to queries go back as input. Delayed ones all wait
    // equally long, so the queue stays in order of time and its front is the next one due.
    if (const std::string answers = emulator_.take_answers(); !answers.empty()) {
        if (answer_delay_.count() == 0) {
            send(answers);
        } else {
            delayed_answers_.emplace_back(Clock::now() + answer_delay_, answers);
        }
    }
    return true;
}

// Waits for the leader, the tester's own child; the program is a grandchild and cannot be waited
// for here. Once the status is in, later calls return at once, as the process can be collected
// just once.
bool PtyRun::reap(bool block) {
    if (exited_) return true;
    int status = 0;
    const pid_t done = waitpid(leader_, &status, block ? 0 : WNOHANG);
    if (done != leader_) return false;
    status_ = decode_status(status);
    exited_ = true;
    return true;
}

// A wait that failed shows what the terminal showed when it gave up, so
// that the failure can be read without running the test again.
bool PtyRun::gave_up(std::string_view waiting_for) const {
    std::cerr << "gave up waiting for " << waiting_for << "; the screen, cursor at " << emulator_.cursor_row() << ','
              << emulator_.cursor_column() << (exited_ ? ", the program ended" : "") << ":\n";
    for (int row = 1; row <= emulator_.rows(); ++row) std::cerr << '|' << emulator_.row_text(row) << "|\n";
    return false;
}

bool PtyRun::wait_for(const std::function<bool(const Emulator&)>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition(emulator_)) {
        if (Clock::now() >= deadline) return gave_up("the screen");
        // The end is looked for when no output came. The last output may still be in the terminal
        // by then, so it is drained and the condition gets a final try before the wait gives up.
        if (!pump(10ms) && reap(false)) {
            while (pump(0ms)) {}
            return condition(emulator_) || gave_up("the screen");
        }
    }
    return true;
}

bool PtyRun::wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds limit) {
    return wait_for(
        [&](const Emulator& e) {
            // Columns count from 1 and string positions from 0: column 5 compares from index 4.
            // Text that runs past the end of the row does not match.
            return e.row_text(row).compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
        },
        limit);
}

void PtyRun::signal(int signal_number) { kill(pid_, signal_number); }

// The pty's master may read the foreground group that the session sets.
bool PtyRun::to_background(std::chrono::milliseconds limit) {
    // The signal merely asks; the leader's handler changes the group some time later, so the
    // result is polled for.
    kill(leader_, SIGUSR1);
    return wait_until([this] { return tcgetpgrp(master_) != pid_; }, limit) || gave_up("the background");
}

bool PtyRun::to_foreground(std::chrono::milliseconds limit) {
    kill(leader_, SIGUSR2);
    return wait_until([this] { return tcgetpgrp(master_) == pid_; }, limit) || gave_up("the foreground");
}

// For conditions that do not look at the screen. Pumping between the tests also keeps the program
// from blocking on a terminal whose output nobody reads.
bool PtyRun::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        pump(1ms);
    }
    return true;
}

// The leader closed its copy of the master, so closing this one hangs up the terminal for the
// session. The -1 values tell pump(), the destructor and the settings check that it is gone.
void PtyRun::hang_up() {
    close(slave_);
    slave_ = -1;
    close(master_);
    master_ = -1;
}

bool PtyRun::wait_stopped(std::chrono::milliseconds limit) {
    const std::string stat_path = "/proc/" + std::to_string(pid_) + "/stat";
    const auto stopped = [&stat_path] {
        std::ifstream stat(stat_path);
        std::string line;
        std::getline(stat, line);
        // The state letter stands two places after the name's closing parenthesis. The name may
        // itself contain spaces and parentheses, as in "42 (a) b) T 1", so the last one is
        // searched for.
        const auto close_paren = line.rfind(')');
        return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'T';
    };
    return wait_until(stopped, limit) || gave_up("the stop");
}

void PtyRun::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The emulator changes first: the ioctl sends SIGWINCH to the foreground group, and what the
    // program draws in reply must meet the new size.
    emulator_.resize(rows, columns);
    ioctl(master_, TIOCSWINSZ, &size);
}

pid_t PtyRun::foreground_group() const { return tcgetpgrp(master_); }

bool PtyRun::line_editing_on() const {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) != 0;
}

bool PtyRun::wait_for_raw_mode(std::chrono::milliseconds limit) {
    return wait_until([this] { return !line_editing_on(); }, limit) || gave_up("the raw mode");
}

bool PtyRun::wait_for_terminal_lent(std::chrono::milliseconds limit) {
    // Both are needed: line editing is also on before the program has taken the terminal, but then
    // its own group is in the foreground.
    const auto lent = [this] { return line_editing_on() && tcgetpgrp(master_) != pid_; };
    return wait_until(lent, limit) || gave_up("the terminal to be lent");
}

void PtyRun::settle(std::chrono::milliseconds quiet) {
    // An upper bound for a program that never falls quiet; without it steady output would keep the
    // loop going.
    const auto deadline = Clock::now() + 5s;
    while (pump(quiet) && Clock::now() < deadline) {}
}

// status_ stays 1000 until reap() succeeds, so running out of time needs no value of its own.
int PtyRun::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!reap(false)) {
        if (Clock::now() >= deadline) return status_;
        pump(10ms);
    }
    // Output written just before the end may still be unread, and tests look at the screen after
    // this returns.
    while (pump(0ms)) {}
    return status_;
}

int PtyRun::press_until_exit(std::string_view key, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        send(key);
        // Each key gets 60 ms to take effect before the next is sent, and 1000 means that the
        // program is still running.
        if (wait_exit(60ms) != 1000) return status_;
    }
    return status_;
}

// Delayed answers count as well, because they would have reached the terminal later: 3 bytes
// queued and one 6-byte answer pending make 9.
std::size_t PtyRun::input_left_over() const {
    int queued = 0;
    if (slave_ >= 0) ioctl(slave_, FIONREAD, &queued);
    std::size_t pending = 0;
    for (const auto& answer : delayed_answers_) pending += answer.second.size();
    return static_cast<std::size_t>(std::max(queued, 0)) + pending;
}

bool PtyRun::terminal_settings_unchanged() const {
    if (slave_ < 0) return true;  // no terminal left to compare
    termios after{};
    tcgetattr(slave_, &after);
    return same_settings(before_, after);
}

RedirectedResult run_redirected(const WorkDir& dir, std::string_view input, const RunOptions& options,
                                RedirectOptions redirect) {
    // The input lies beside the working directory and not in it, so that files() does not list it:
    // for /tmp/x this is /tmp/x/../x.in.
    const std::string input_path = dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + ".in";
    {
        std::ofstream in(input_path, std::ios::binary);
        in << input;
    }
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: nothing may reach the tester's
        const int in_fd = open(input_path.c_str(), O_RDONLY);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(in_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        exec_program(options, dir.path());
    }
    // While the tester held a write end itself, the read loop would never see end of file.
    close(out_pipe[1]);
    if (redirect.close_output_at_once) close(out_pipe[0]);
    RedirectedResult result;
    char buffer[4096];
    // The pipe is emptied before the wait for the end: a program with more output than the pipe
    // holds would otherwise block, and both sides would wait for each other.
    while (!redirect.close_output_at_once) {
        const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output_bytes += static_cast<std::size_t>(got);
        if (redirect.keep_output) result.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (!redirect.close_output_at_once) close(out_pipe[0]);
    int status = 0;
    rusage usage{};
    // wait4() reports the use of this one child, where getrusage() would mix in the earlier ones.
    // Linux gives ru_maxrss in KiB, so it needs no conversion.
    wait4(pid, &status, 0, &usage);
    result.peak_memory_kib = usage.ru_maxrss;
    result.status = decode_status(status);
    unlink(input_path.c_str());
    return result;
}

}  // namespace ktrl::testing
