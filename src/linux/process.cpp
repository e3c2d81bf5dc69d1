#include "linux/process.h"

#include "linux/signals.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ktrl {

namespace {

// Ignores a signal for as long as it lives.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int signal_number) : signal_number_(signal_number) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signal_number_, &ignore, &saved_);
    }
    ~IgnoredSignal() { sigaction(signal_number_, &saved_, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int signal_number_;
    struct sigaction saved_ {};
};

// The program to start: itself where its name has a slash, else the first
// executable regular file among its candidates on PATH (the system's
// default path where PATH is unset); nothing where there is none.
std::optional<std::string> resolve_program(const std::string& program, const std::optional<std::string>& path) {
    if (program.find('/') != std::string::npos) return program;
    std::string fallback;
    if (!path) {
        fallback.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, fallback.data(), fallback.size());
        fallback.resize(fallback.empty() ? 0 : fallback.size() - 1);
    }
    for (const std::string& candidate : candidates_on_path(program, path ? *path : fallback)) {
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> candidates_on_path(std::string_view name, std::string_view path) {
    std::vector<std::string> candidates;
    if (name.empty()) return candidates;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t colon = std::min(path.find(':', start), path.size());
        const std::string_view directory = path.substr(start, colon - start);
        if (directory.starts_with('/')) {
            std::string candidate(directory);
            if (!candidate.ends_with('/')) candidate += '/';
            candidate += name;
            candidates.push_back(std::move(candidate));
        }
        start = colon + 1;
    }
    return candidates;
}

namespace {

// The terminal whose foreground the program holds, if any: the command gets
// it for the time it runs.
int foreground_terminal() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp()) return fd;
    return -1;
}

// Makes `group` the terminal's foreground; from the background too, where
// the terminal would otherwise stop the program for asking.
void give_foreground(int terminal, pid_t group) {
    if (terminal < 0) return;
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &quiet, &before);
    tcsetpgrp(terminal, group);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Waits for the command's end. Stopped from its terminal (Ctrl-Z), it stops
// us with it, so that the shell gets the terminal; continued, we hand it the
// terminal again and continue it.
void wait_for_end(pid_t child, int terminal) {
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WUNTRACED);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0 || !WIFSTOPPED(status)) return;
        give_foreground(terminal, getpgrp());
        raise(SIGTSTP);
        give_foreground(terminal, child);
        kill(-child, SIGCONT);
    }
}

}  // namespace

int LinuxProcessRunner::run_and_wait(const std::string& name, const std::vector<std::string>& arguments) {
    const std::optional<std::string> found = resolve_program(name, environment_.value("PATH"));
    if (!found) return ENOENT;
    const std::string& program = *found;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    std::vector<std::string> owned = arguments;
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The command leads a process group of its own, so that an ending signal
    // reaches all it started (sh -c 'sleep 30' leaves no sleep behind), and
    // gets the signals we ignore with their default action, unless they were
    // ignored when we started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ})
        if (!ignored_from_the_start(signal_number)) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &start_signal_mask());
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    IgnoredSignal interrupt(SIGINT);
    IgnoredSignal quit(SIGQUIT);
    const int terminal = foreground_terminal();
    pid_t child = -1;
    const int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return error;
    note_child(child);
    // It may have asked for the terminal before it had it, and been stopped.
    give_foreground(terminal, child);
    kill(-child, SIGCONT);
    wait_for_end(child, terminal);
    note_child(0);
    give_foreground(terminal, getpgrp());
    return 0;
}

}  // namespace ktrl
