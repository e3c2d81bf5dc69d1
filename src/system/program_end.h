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
#include "system/host.h"

namespace ktrl {

struct ProgramEnd {
    int status;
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
