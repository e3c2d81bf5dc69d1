#include "linux/linux_host.h"

#include <unistd.h>

#include <csignal>

#include "linux/signals.h"

namespace ktrl {

void LinuxHost::install_handlers() {
    install_signal_handlers();
    // A closed output must lose characters, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

bool LinuxHost::output_is_console() { return isatty(STDOUT_FILENO) == 1; }
bool LinuxHost::input_is_console() { return isatty(STDIN_FILENO) == 1; }

void LinuxHost::take_terminal() {
    terminal_.take(STDIN_FILENO);
    if (terminal_.carriage_returns_became_line_feeds()) keyboard_.read_as_typed_before(terminal_.queued_when_taken());
}

void LinuxHost::write_standard_output(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

}  // namespace ktrl
