#include "linux/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace ktrl {
namespace {

sigset_t current_mask() {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

// Every signal whose default action ends the process, from the table of
// signal(7); the crash signals too, which a hold must hold when sent with kill.
TEST(SignalHold, HoldsEveryEndingSignalAndGivesTheMaskBack) {
    const int ending[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGALRM,  SIGUSR1,      SIGUSR2, SIGPROF,
                          SIGVTALRM, SIGPOLL, SIGXCPU, SIGSYS,  SIGPWR,   SIGSTKFLT,    SIGABRT, SIGTRAP,
                          SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGRTMIN, SIGRTMIN + 3, SIGRTMAX};
    const sigset_t before = current_mask();
    hold_ending_signals(true);
    const sigset_t held = current_mask();
    for (const int signal_number : ending) EXPECT_EQ(sigismember(&held, signal_number), 1) << signal_number;
    // A stop, a continue, a resize and a child's end are no ends.
    for (const int signal_number : {SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD})
        EXPECT_EQ(sigismember(&held, signal_number), sigismember(&before, signal_number)) << signal_number;
    hold_ending_signals(false);
    const sigset_t after = current_mask();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number)) << signal_number;
}

}  // namespace
}  // namespace ktrl
