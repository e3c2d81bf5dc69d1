// The start's takeover and the ends' give-back on Linux: the signal
// handlers, the terminal's mode, and the key wait of the reports.
#pragma once

#include "linux/keyboard.h"
#include "linux/signals.h"
#include "linux/terminal.h"
#include "system/host.h"

namespace ktrl {

class LinuxHost final : public Host {
public:
    explicit LinuxHost(LinuxKeys& keyboard) : keyboard_(keyboard) {
        keyboard_.set_retake([this] {
            if (taken_once_) terminal_.take_again();
        });
    }
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;
    void install_handlers() override;
    bool output_is_console() override;
    bool input_is_console() override;
    void take_terminal() override;
    void give_back_terminal() override { terminal_.give_back(); }
    void write_standard_output(std::string_view bytes) override;
    void pause_before_key_wait() override { ktrl::pause_before_key_wait(); }
    void discard_typeahead() override { keyboard_.discard_typeahead(); }
    void hold_signals_to_the_end() override { hold_ending_signals(true); }
    void wait_for_any_key() override { keyboard_.next_key(); }

private:
    LinuxKeys& keyboard_;
    TerminalMode terminal_;
    bool taken_once_ = false;
};

}  // namespace ktrl
