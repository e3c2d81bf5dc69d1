// What the start takes over and every end gives back, as the system offers
// it: the program's ends are written against this, and the Linux layer
// implements it.
#pragma once

#include <string_view>

#include "core/key.h"

namespace ktrl {

// The takeover, the give-back, and the key wait of the reports.
class Host {
public:
    virtual ~Host() = default;
    // The handlers for the signals that end, stop or wake the program.
    virtual void install_handlers() = 0;
    virtual bool output_is_console() = 0;
    virtual bool input_is_console() = 0;
    // The terminal in the mode keys are read in, and back exactly as it was
    // found; each is safe to repeat.
    virtual void take_terminal() = 0;
    virtual void give_back_terminal() = 0;
    // Reports written before the screen service takes part, and start-up failures.
    virtual void write_standard_output(std::string_view bytes) = 0;
    virtual void pause_before_key_wait() = 0;
    virtual void discard_typeahead() = 0;
    // Waits for a key, or the end of input (none); or comes back with the
    // continue or resize that woke the wait, so that the screen is painted
    // again before the next wait.
    virtual Wakeup wait_for_any_key() = 0;
    // The run has ended and the terminal is given back: a signal from now
    // on (a Ctrl-C typed as the program exits) no longer changes how it ends.
    virtual void hold_signals_to_the_end() = 0;
};

}  // namespace ktrl
