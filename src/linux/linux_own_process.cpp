#include "linux/linux_own_process.h"

#include <unistd.h>

#include "linux/signals.h"

namespace ktrl {

// Asked once, at the start, and not in the middle of a write: the number
// does not change.
LinuxOwnProcess::LinuxOwnProcess() : process_id_(::getpid()) {}

uid_t LinuxOwnProcess::effective_user() { return ::geteuid(); }

int LinuxOwnProcess::process_id() { return process_id_; }

void LinuxOwnProcess::hold_ending_signals(bool hold) { ktrl::hold_ending_signals(hold); }

void LinuxOwnProcess::note_temporary(const char* path) { note_temporary_file(path); }

}  // namespace ktrl
