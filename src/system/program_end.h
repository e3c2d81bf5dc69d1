// How the program starts and stops: the start, the normal end, the failure
// and break reports, and the service hooks through which the screen and the
// file service take part in them.
//
// No end returns to its caller: each one writes what it has to, gives back
// the terminal and throws ProgramEnd, which main() catches, so that every
// destructor on the way runs.
#pragma once

#include <string_view>

#include "core/failure.h"

namespace ktrl {

struct ProgramEnd {
    int status;
};

// What the start takes over and every end gives back, as the system offers
// it, with the key wait of the reports.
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
    virtual void wait_for_any_key() = 0;  // the end of input ends the wait too
    // The run has ended and the terminal is given back: a signal from now
    // on (a Ctrl-C typed as the program exits) no longer changes how it ends.
    virtual void hold_signals_to_the_end() = 0;
};
void install_host(Host& host);

enum class HookSlot { screen_start, screen_end, file_end };
using Hook = void (*)();
void install_hook(HookSlot slot, Hook operation);

// Where the reports go: the screen installs its own plain console output, so
// that its model follows the report; before that, standard output.
struct ReportOutput {
    void (*write)(std::string_view text);
    void (*flush)();
};
void install_report_output(ReportOutput output);

void start_program();
[[noreturn]] void end_program();
[[noreturn]] void fail(Failure failure, Where where = Where::current());
[[noreturn]] void stop_on_break();
[[noreturn]] void startup_failure(std::string_view message);

// Gives back everything the start took over; safe to call again. For the
// ways out that are not one of the ends above.
void give_back_taken_state();

// Undoes and redoes the takeover around a command run on the same terminal.
void lend_terminal();
void take_terminal_back();

}  // namespace ktrl
