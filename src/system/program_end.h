// How the program starts and stops: the start, the normal end, the failure
// and break reports, and the service hooks through which the screen and the
// file service take part in them.
//
// No end returns to its caller: each one writes what it has to, gives back
// the terminal and throws ProgramEnd, which main() catches, so that every
// destructor on the way runs.
#pragma once

#include <functional>
#include <string_view>

#include "core/failure.h"
#include "system/host.h"
#include "system/installed.h"

namespace ktrl {

struct ProgramEnd {
    int status;
};

Installed install_host(Host& host);

enum class HookSlot { screen_start, screen_end, file_end };
using Hook = void (*)();
Installed install_hook(HookSlot slot, Hook operation);

// Where the reports go: the screen installs its own plain console output, so
// that its model follows the report; before that, standard output. `repaint`
// paints it again after the key wait was woken.
struct ReportOutput {
    std::function<void(std::string_view text)> write;
    std::function<void()> flush;
    std::function<void(Wakeup woken)> repaint = [](Wakeup) {};
};
Installed install_report_output(ReportOutput output);

void start_program();
[[noreturn]] void end_program();
[[noreturn]] void fail(Failure failure, Where where = Where::current());
[[noreturn]] void stop_on_break();
[[noreturn]] void startup_failure(std::string_view message);

// Gives back everything the start took over; safe to call again. For the
// ways out that are not one of the ends above, and around a command run on
// the same terminal, after which take_terminal_back() takes it again.
void give_back_terminal();
void take_terminal_back();

}  // namespace ktrl
