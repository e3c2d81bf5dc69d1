// How the screen takes part in the services: the start reads its state,
// every end hands it back, the reports and the built-in interpreter write to
// it, a command is lent the terminal around it, and the report's key wait
// paints it again when a continue or a resize woke the wait. The screen
// service implements it and installs itself once (install_screen_service).
#pragma once

#include <string_view>

#include "core/key.h"

namespace ktrl {

class ScreenService {
public:
    virtual ~ScreenService() = default;
    // At the start: the terminal's size and the screen model sized for it.
    virtual void start() = 0;
    // At every end: the screen brought up to date, the terminal's own pen and
    // cursor shape given back.
    virtual void hand_back() = 0;
    // Plain console output at the print position: reports, and the built-in
    // interpreter's output.
    virtual void write_plain(std::string_view text) = 0;
    virtual void flush() = 0;
    // Before a command the screen is brought up to date and the cursor shown
    // where the command's output is to begin; after it, the print position
    // is taken from where the command left the cursor.
    virtual void lend() = 0;
    virtual void take_back() = 0;
    // The terminal may show anything now, at any size.
    virtual void repaint(Wakeup woken) = 0;
};

}  // namespace ktrl
