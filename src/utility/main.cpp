// The configuration utility: the opening screen, then the one question whose
// answer decides the run. Every way out ends in ProgramEnd, caught here, so
// that the terminal is given back on the way.
//
// This is the one place that builds the Linux layer and hands it to the
// services.
#include <unistd.h>

#include <new>

#include "console/console.h"
#include "linux/host.h"
#include "linux/keyboard.h"
#include "linux/posix_file_system.h"
#include "linux/process.h"
#include "linux/signals.h"
#include "linux/terminal.h"
#include "system/command.h"
#include "system/program_end.h"
#include "system/text_file.h"
#include "utility/menu.h"
#include "utility/opening_screen.h"

namespace {

// Gives the terminal back however the run leaves main, a bug included.
struct TakenStateGuard {
    ~TakenStateGuard() { ktrl::give_back_taken_state(); }
};

// Where the screen is drawn: standard output when it is the terminal, else
// the controlling terminal if there is one.
int drawing_descriptor(bool output_is_terminal) {
    return output_is_terminal ? STDOUT_FILENO : ktrl::open_controlling_terminal();
}

int run() {
    const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
    const int drawing_fd = drawing_descriptor(output_is_terminal);
    ktrl::FdTerminal terminal(drawing_fd);
    ktrl::FdOutput standard_output(STDOUT_FILENO);
    ktrl::Keyboard keyboard = ktrl::Keyboard::of_standard_input(ktrl::detect_terminal_traits().utf8, drawing_fd);
    ktrl::LinuxHost host(keyboard);
    ktrl::PosixFileSystem files;
    ktrl::PosixProcessRunner processes;
    ktrl::TextFileService text_files(files, ktrl::note_temporary_file);
    ktrl::Console console({drawing_fd >= 0 ? &terminal : nullptr, &standard_output, &keyboard, !output_is_terminal});

    TakenStateGuard guard;
    ktrl::install_host(host);
    console.install();
    ktrl::install_file_service(text_files);
    ktrl::install_command_service(processes, files);
    try {
        ktrl::start_program();
    } catch (const std::bad_alloc&) {
        ktrl::startup_failure("Out of memory");
    }
    ktrl::show_opening_screen();
    ktrl::run_main_menu();
    ktrl::end_program();
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const ktrl::ProgramEnd& end) {
        return end.status;
    } catch (...) {
        return 255;
    }
}
