#include "linux/signals.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>

namespace ktrl {

namespace {

constexpr std::size_t kMaxPath = 4096;
// Every signal whose default action ends the process, the real-time ones
// (numbered only at run time) and the crashes aside: ending_signals() is
// the whole set.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPROF, SIGVTALRM, SIGPOLL, SIGXCPU, SIGSYS,  SIGPWR,  SIGSTKFLT};
// Of those, the ones only another program sends, never the terminal or a
// fault; with the real-time ones they are two thirds of the start's system
// calls. They are blocked at the start and their handlers installed only
// before the first wait, after the first frame: one sent meanwhile waits,
// and then ends the program as any other.
constexpr int kSeldomEndingSignals[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGPROF,  SIGVTALRM,
                                        SIGPOLL, SIGXCPU, SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP};
// Started under nohup, or in the background by a shell without job control,
// these come ignored: they stay so.
constexpr int kIgnoredIfInherited[] = {SIGHUP, SIGINT, SIGQUIT};
// How long a command that was passed an ending signal may take to end.
constexpr long kChildGraceNs = 500L * 1000 * 1000;
constexpr long kChildPollNs = 10L * 1000 * 1000;

// Everything a handler reads, written only by the program's own flow.
struct Emergency {
    volatile sig_atomic_t terminal_fd = -1;
    termios original{};
    termios taken{};
    volatile sig_atomic_t have_settings = 0;
    volatile sig_atomic_t terminal_taken = 0;
    volatile sig_atomic_t output_fd = -1;
    volatile sig_atomic_t screen_changed = 0;
    const char* volatile hand_back = "";
    char temporary[kMaxPath] = {};
    volatile sig_atomic_t have_temporary = 0;
    volatile sig_atomic_t repaint = 0;
    volatile sig_atomic_t child = 0;  // the command running, if any
    volatile sig_atomic_t resized = 0;
    sigset_t start_mask{};
    sigset_t waiting_mask{};
    sigset_t inherited_ignores{};
    sigset_t seldom_pending{};  // blocked until their handlers are in
    sigset_t waiting_seldom_held{};
    bool seldom_installed = false;
};

Emergency emergency;
std::atomic<bool> ended{false};

void write_raw(int fd, const char* bytes) {
    std::size_t left = std::strlen(bytes);
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Pen, cursor shape and cursor mark as the terminal had them, and its settings.
void restore_terminal_in_handler() {
    if (emergency.screen_changed && emergency.output_fd >= 0) write_raw(emergency.output_fd, emergency.hand_back);
    if (emergency.have_settings && emergency.terminal_taken) {
        tcsetattr(emergency.terminal_fd, TCSANOW, &emergency.original);
    }
}

void set_blocked(int signal_number, bool blocked) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr);
}

// The signal's own action, now: the handler blocked it until it returns.
void act_as_default(int signal_number) {
    signal(signal_number, SIG_DFL);
    set_blocked(signal_number, false);
    raise(signal_number);
}

[[noreturn]] void die_of(int signal_number) {
    act_as_default(signal_number);
    _exit(128 + signal_number);  // a signal whose default is to go on
}

}  // namespace

sigset_t ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&ending, signal_number);
    for (int signal_number : kCrashSignals) sigaddset(&ending, signal_number);
    return ending;
}

namespace {

bool is_crash(int signal_number) {
    return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signal_number) != std::end(kCrashSignals);
}

// A command running on the terminal ends with us, its whole process group,
// given a moment to do so. Our crash is no crash of the command's: it is
// asked to end as any program is.
void end_child_first(int signal_number) {
    const pid_t child = emergency.child;
    const int sent = is_crash(signal_number) ? SIGTERM : signal_number;
    if (child <= 0 || (kill(-child, sent) != 0 && kill(child, sent) != 0)) return;
    for (long waited = 0; waited < kChildGraceNs; waited += kChildPollNs) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != 0) return;
        timespec pause{0, kChildPollNs};
        nanosleep(&pause, nullptr);
    }
}

// What a half-done write left: the name given to its temporary file. Once
// that was renamed into place the name is gone, and removing it does nothing.
void remove_leftovers() {
    if (emergency.have_temporary) unlink(emergency.temporary);
}

void on_ending_signal(int signal_number) {
    if (!ended.exchange(true)) {
        end_child_first(signal_number);
        restore_terminal_in_handler();
        remove_leftovers();
    }
    die_of(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait must see the wakeup
    sigaction(signal_number, &action, nullptr);
}

// Continued, the program takes the terminal again from its own flow, once
// it is in the foreground (see take_wakeup): here, with every
// signal blocked, a change of mode would get through even in the background.
void on_stop(int) {
    const int saved_errno = errno;
    restore_terminal_in_handler();
    act_as_default(SIGTSTP);
    set_blocked(SIGTSTP, true);
    install(SIGTSTP, on_stop);
    emergency.repaint = 1;
    errno = saved_errno;
}

void on_continue(int) { emergency.repaint = 1; }

void on_resize(int) {
    emergency.repaint = 1;
    emergency.resized = 1;
}

bool is_seldom(int signal_number) {
    return std::find(std::begin(kSeldomEndingSignals), std::end(kSeldomEndingSignals), signal_number) !=
           std::end(kSeldomEndingSignals);
}

void install_seldom_handlers() {
    if (std::exchange(emergency.seldom_installed, true)) return;
    for (int signal_number : kSeldomEndingSignals) install(signal_number, on_ending_signal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        install(signal_number, on_ending_signal);
    sigprocmask(SIG_UNBLOCK, &emergency.seldom_pending, nullptr);
}

}  // namespace

void install_signal_handlers() {
    // The continue and resize signals come through only while the program
    // waits for input, so that a repaint never races with drawing.
    sigemptyset(&emergency.inherited_ignores);
    sigset_t seldom;
    sigemptyset(&seldom);
    for (int signal_number : kSeldomEndingSignals) sigaddset(&seldom, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&seldom, signal_number);
    sigset_t blocked = seldom;
    sigaddset(&blocked, SIGCONT);
    sigaddset(&blocked, SIGWINCH);
    sigprocmask(SIG_BLOCK, &blocked, &emergency.start_mask);
    // Those the program was started with blocked stay so.
    sigemptyset(&emergency.seldom_pending);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (sigismember(&seldom, signal_number) == 1 && sigismember(&emergency.start_mask, signal_number) != 1)
            sigaddset(&emergency.seldom_pending, signal_number);
    emergency.seldom_installed = false;
    emergency.waiting_mask = emergency.start_mask;
    sigdelset(&emergency.waiting_mask, SIGCONT);
    sigdelset(&emergency.waiting_mask, SIGWINCH);
    sigorset(&emergency.waiting_seldom_held, &emergency.waiting_mask, &emergency.seldom_pending);
    for (int signal_number : kIgnoredIfInherited) {
        struct sigaction inherited {};
        sigaction(signal_number, nullptr, &inherited);
        if (inherited.sa_handler == SIG_IGN) sigaddset(&emergency.inherited_ignores, signal_number);
    }
    // The seldom ones and the real-time ones come before the first wait.
    const sigset_t ending = ending_signals();
    for (int signal_number = 1; signal_number < SIGRTMIN; ++signal_number)
        if (sigismember(&ending, signal_number) == 1 && !is_seldom(signal_number) &&
            !ignored_from_the_start(signal_number))
            install(signal_number, on_ending_signal);
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_resize);
    // A file grown past its limit is a write error, reported as such.
    signal(SIGXFSZ, SIG_IGN);
}

void note_child(pid_t child) { emergency.child = child; }

bool ignored_from_the_start(int signal_number) { return sigismember(&emergency.inherited_ignores, signal_number) == 1; }

const sigset_t& start_signal_mask() { return emergency.start_mask; }

void note_terminal_settings(int fd, const termios& original, const termios& taken) {
    emergency.have_settings = 0;
    emergency.terminal_fd = fd;
    emergency.original = original;
    emergency.taken = taken;
    emergency.have_settings = 1;
}

void note_terminal_taken(bool taken) { emergency.terminal_taken = taken ? 1 : 0; }

// As long as the entry makes it: the handler must never send a part of it.
// The handler reads it only while output_fd is set.
void note_terminal_output(int fd, std::string_view hand_back) {
    static std::string kept[2];
    static int current = 0;
    emergency.output_fd = -1;
    current = 1 - current;
    kept[current].assign(hand_back);
    emergency.hand_back = kept[current].c_str();
    emergency.output_fd = fd;
}

void note_screen_changed() { emergency.screen_changed = 1; }

namespace {

void note_path(char (&slot)[kMaxPath], volatile sig_atomic_t& have, const char* path) {
    have = 0;
    if (path == nullptr || std::strlen(path) >= kMaxPath) return;
    std::strcpy(slot, path);
    have = 1;
}

}  // namespace

void note_temporary_file(const char* path) { note_path(emergency.temporary, emergency.have_temporary, path); }

// Released, the mask is as it was before the hold, whatever that blocked.
// The crash signals are held too. A real fault while they are blocked ends
// the program at once by the signal's own action, past the handler; but
// the hold of a write spans only system calls over memory already written,
// where a bad address comes back as EFAULT and never as a signal, so what
// arrives there is a crash signal sent with kill, and it waits. The hold
// at the very end comes after the terminal is given back, when a handler
// would have nothing left to do.
void hold_ending_signals(bool hold) {
    static sigset_t before_hold;
    if (!hold) {
        sigprocmask(SIG_SETMASK, &before_hold, nullptr);
        return;
    }
    const sigset_t ending = ending_signals();
    sigprocmask(SIG_BLOCK, &ending, &before_hold);
}

void stop_in_background() {
    signal(SIGTTIN, SIG_DFL);
    kill(0, SIGTTIN);
}

Wakeup take_wakeup() {
    const bool resized = emergency.resized != 0;
    emergency.resized = 0;
    const bool repaint = emergency.repaint != 0;
    emergency.repaint = 0;
    if (!repaint) return Wakeup::none;
    return resized ? Wakeup::resized : Wakeup::continued;
}

Readiness wait_readable(int fd, int timeout_ms) {
    // A look at what is there before the first frame is drawn holds them
    // still; a wait lets them through, with their handlers in.
    if (timeout_ms != 0) install_seldom_handlers();
    const sigset_t* mask = emergency.seldom_installed ? &emergency.waiting_mask : &emergency.waiting_seldom_held;
    pollfd entry{fd, POLLIN, 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&entry, 1, timeout_ms < 0 ? nullptr : &limit, mask);
    if (ready > 0) return Readiness::readable;
    if (ready == 0) return Readiness::timed_out;
    return errno == EINTR ? Readiness::woken : Readiness::readable;  // let the read report the trouble
}

}  // namespace ktrl
