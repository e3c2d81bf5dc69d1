#include "utility/program.h"

#include <unistd.h>

#include <new>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "linux/host.h"
#include "linux/keyboard.h"
#include "linux/process.h"
#include "linux/signals.h"
#include "linux/terminal.h"
#include "linux/terminfo.h"
#include "system/command.h"
#include "system/program_end.h"
#include "system/text_file.h"
#include "utility/menu.h"
#include "utility/opening_screen.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: ktrlcnfg [--help | --version]\n"
    "\n"
    "The configuration utility of the KaTrel BBS statistics scanner. Run it in\n"
    "the scanner's directory: it asks one question, then writes KATREL.CFG from\n"
    "eight answers, or resets the statistics files KATREL.DAT and KATREL.BAK,\n"
    "or quits.\n"
    "\n"
    "With standard input redirected, every byte is a key and a carriage return\n"
    "ends an answer: tr -d '\\r' < answers | tr '\\n' '\\r' | ktrlcnfg.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See ktrlcnfg(1).\n";
constexpr std::string_view kVersion = "ktrlcnfg " KTRL_VERSION "\n";

// Only the first argument is looked at, and only for these two; any other
// argument is ignored, as the utility reads none.
std::string_view text_for_argument(int argc, char** argv) {
    if (argc < 2) return {};
    const std::string_view first = argv[1];
    if (first == "--help") return kHelp;
    if (first == "--version") return kVersion;
    return {};
}

// Gives the terminal back however the run leaves, a bug included.
struct TerminalGuard {
    TerminalGuard() = default;
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
    ~TerminalGuard() { ktrl::give_back_terminal(); }
};

// Where the screen is drawn: standard output when it is the terminal, else
// the controlling terminal if there is one.
int drawing_descriptor(bool output_is_terminal) {
    return output_is_terminal ? STDOUT_FILENO : ktrl::open_controlling_terminal();
}

// A terminal the program cannot draw on, where it would draw: one line on
// standard error, before anything else, and the status 1.
int refuse(const std::string& why) {
    const std::string line = "ktrlcnfg: " + why +
                             "; set TERM to the terminal's type, or give the answers on redirected input "
                             "(ktrlcnfg < answers > output)\n";
    ktrl::write_all(STDERR_FILENO, line);
    return 1;
}

int run(ktrl::FileSystem& files) {
    ktrl::reserve_standard_descriptors();
    const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
    int drawing_fd = drawing_descriptor(output_is_terminal);
    ktrl::TerminalDescription description;
    if (drawing_fd >= 0) description = ktrl::describe_terminal(drawing_fd);
    if (!description.refusal.empty()) {
        if (output_is_terminal) return refuse(description.refusal);
        close(drawing_fd);  // the output is redirected: nothing need be drawn
        drawing_fd = -1;
    }
    ktrl::FdTerminal terminal(drawing_fd, description.capabilities);
    ktrl::FdOutput standard_output(STDOUT_FILENO);
    std::optional<ktrl::TerminalKeys> terminal_keys;
    std::optional<ktrl::StreamKeys> stream_keys;
    ktrl::LinuxKeys& keyboard =
        isatty(STDIN_FILENO) == 1
            ? static_cast<ktrl::LinuxKeys&>(terminal_keys.emplace(ktrl::TerminalKeys::of_terminal(
                  STDIN_FILENO, description.capabilities.glyphs == ktrl::GlyphForm::utf8, description.key_strings,
                  description.line_feed_is_enter, description.typed_codes, description.scan_codes)))
            : stream_keys.emplace(STDIN_FILENO);
    ktrl::LinuxHost host(keyboard);
    ktrl::PosixProcessRunner processes;
    ktrl::TextFileService text_files(files, {ktrl::note_temporary_file, ktrl::note_created_file});
    ktrl::Console console({drawing_fd >= 0 ? &terminal : nullptr, &standard_output, &keyboard, !output_is_terminal});

    const ktrl::Installed host_installed = ktrl::install_host(host);
    const TerminalGuard terminal_guard;
    const ktrl::Installed console_installed = console.install();
    const ktrl::Installed files_installed = ktrl::install_file_service(text_files);
    const ktrl::Installed commands_installed = ktrl::install_command_service(processes, files);
    ktrl::start_program();
    ktrl::show_opening_screen();
    ktrl::run_main_menu();
    ktrl::end_program();
}

}  // namespace

namespace ktrl {

int run_utility(int argc, char** argv, FileSystem& files) {
    if (const std::string_view text = text_for_argument(argc, argv); !text.empty()) {
        write_all(STDOUT_FILENO, text);
        return 0;
    }
    try {
        return run(files);
    } catch (const ProgramEnd& end) {
        return end.status;
    } catch (...) {
        return 255;
    }
}

}  // namespace ktrl
