// What the file work asks of the program's own process: who it runs as,
// its number, and the care of the signals that end it. Behind an interface
// so that tests can run as another user and see when the signals are held.
#pragma once

#include <sys/types.h>

namespace ktrl {

class OwnProcess {
public:
    virtual ~OwnProcess() = default;
    virtual uid_t effective_user() = 0;
    virtual int process_id() = 0;
    // While held, the signals that end the program wait, so that a pair of
    // calls (a cut and the write after it) can only be torn apart by
    // SIGKILL.
    virtual void hold_ending_signals(bool hold) = 0;
    // The file a signal's end must remove, a half-made temporary; nullptr
    // once there is none.
    virtual void note_temporary(const char* path) = 0;
};

}  // namespace ktrl
