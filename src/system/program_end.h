// How the program starts and stops: the start, the normal end, the failure
// and break reports, and the places where the screen and the file service
// take part in them.
//
// No end returns to its caller: each one writes what it has to, gives back
// the terminal and throws ProgramEnd, which main() catches, so that every
// destructor on the way runs.
#pragma once

#include <string_view>

#include "core/failure.h"
#include "system/host.h"
#include "system/installed.h"
#include "system/screen_service.h"

namespace ktrl {

struct ProgramEnd {
    int status;
};

Installed install_host(Host& host);

// Closes the files still open at every end; each failure to close is
// reported with fail(), which throws, and the closer is then called again
// for the rest.
using FileCloser = void (*)();
Installed install_file_closer(FileCloser close_files);

// The screen's part in the start, the ends and the reports; before one is
// installed, the reports go to standard output.
Installed install_screen_service(ScreenService& screen);
ScreenService& screen_service();

void start_program();
[[noreturn]] void end_program();
[[noreturn]] void fail(Failure failure, Where where = Where::current());
[[noreturn]] void stop_on_break();
[[noreturn]] void startup_failure(std::string_view message);

// Gives back everything the start took over; safe to call again. For the
// ways out that are not one of the ends above, and around a command run on
// the same terminal, after which retake_terminal() takes it again.
void release_terminal();
void retake_terminal();

}  // namespace ktrl
