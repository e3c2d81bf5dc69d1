// The program's own process on Linux: its user and number from the kernel,
// the ending signals as the signal handlers keep them.
#pragma once

#include "system/own_process.h"

namespace ktrl {

class LinuxOwnProcess final : public OwnProcess {
public:
    LinuxOwnProcess();
    uid_t effective_user() override;
    int process_id() override;
    void hold_ending_signals(bool hold) override;
    void note_temporary(const char* path) override;

private:
    int process_id_;
};

}  // namespace ktrl
