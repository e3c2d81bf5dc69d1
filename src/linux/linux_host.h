// The start's takeover and the ends' give-back on Linux: the signal
// handlers, the terminal's mode, and the key wait of the reports.
#pragma once

#include "linux/keyboard.h"
#include "linux/signals.h"
#include "linux/terminal_device.h"
#include "system/host.h"

namespace ktrl {

class LinuxHost final : public Host {
public:
    // `terminal` is the mode the keyboard takes again after a continue.
    LinuxHost(LinuxKeys& keyboard, TerminalMode& terminal) : keyboard_(keyboard), terminal_(terminal) {}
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
    Wakeup wait_for_any_key() override { return keyboard_.next_key().woken; }

private:
    LinuxKeys& keyboard_;
    TerminalMode& terminal_;
};

}  // namespace ktrl
