#include "utility/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "linux/keyboard.h"
#include "linux/linux_environment.h"
#include "linux/linux_host.h"
#include "linux/linux_own_process.h"
#include "linux/process.h"
#include "linux/signals.h"
#include "linux/terminal_device.h"
#include "linux/terminfo.h"
#include "system/command.h"
#include "system/program_end.h"
#include "system/text_file.h"
#include "utility/menu.h"
#include "utility/opening_screen.h"
#include "utility/settings_listing.h"

namespace {

constexpr std::string_view kUsage = "Usage: ktrlcnfg [-h | --help | --version | --show]";
constexpr std::string_view kHelp =
    "\n"
    "The configuration utility of the KaTrel BBS statistics scanner. Run it in\n"
    "the scanner's directory: it asks one question, then writes KATREL.CFG from\n"
    "eight answers, or resets the statistics files KATREL.DAT and KATREL.BAK at\n"
    "once, or quits.\n"
    "\n"
    "With standard input redirected, every byte is a key and a carriage return\n"
    "ends an answer: tr -d '\\r' < answers | tr '\\n' '\\r' | ktrlcnfg.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --show      show the settings in KATREL.CFG beside their questions, and exit\n"
    "\n"
    "See ktrlcnfg(1).\n";
// KTRL_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
constexpr std::string_view kVersion = "ktrlcnfg " KTRL_VERSION "\n";

enum class Request : std::uint8_t { run, help, version, show, unknown_option };

// Only the first argument is looked at; any other argument is ignored, as
// the utility reads none. A first argument that looks like an option and
// is none (a mistyped --help) stops the run before anything is drawn: the
// screen it would start can reset the statistics.
Request request_of(int argc, char** argv) {
    if (argc < 2) return Request::run;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return Request::help;
    if (first == "--version") return Request::version;
    if (first == "--show") return Request::show;
    if (first.starts_with('-') && first != "-" && first != "--") return Request::unknown_option;
    return Request::run;
}

// Help and version text, and whether all of it was written: a full disk
// (or a closed pipe, where SIGPIPE is ignored) is reported, as every tool
// that prints does.
int print(std::string_view text) {
    if (ktrl::write_all(STDOUT_FILENO, text)) return 0;
    const int error = errno;
    ktrl::write_all(STDERR_FILENO, "ktrlcnfg: write error: " + std::string(std::strerror(error)) + "\n");
    return 1;
}

int refuse_option(std::string_view option) {
    ktrl::write_all(STDERR_FILENO, std::string(kUsage) + " (unknown option \"" + ktrl::printable(option) + "\")\n");
    return 2;
}

// Gives the terminal back however the run leaves, a bug included.
struct TerminalGuard {
    TerminalGuard() = default;
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
    ~TerminalGuard() { ktrl::release_terminal(); }
};

// Where the screen is drawn: standard output when it is the terminal, else
// the controlling terminal if there is one.
int drawing_descriptor(bool output_is_terminal) {
    return output_is_terminal ? STDOUT_FILENO : ktrl::open_controlling_terminal();
}

// A terminal the program cannot draw on, where it would draw: one line on
// standard error, before anything else, and the status 1. It says what
// mends it: a larger window, or another TERM, or no terminal at all.
int refuse(const ktrl::TerminalDescription& description) {
    const std::string_view advice =
        description.refused_as_too_small
            ? "; make the window at least 80x24"
            : "; set TERM to the terminal's type, or give the answers on redirected input, one a line: "
              "tr -d '\\r' < answers | tr '\\n' '\\r' | ktrlcnfg > output";
    ktrl::write_all(STDERR_FILENO, "ktrlcnfg: " + description.refusal + std::string(advice) + "\n");
    return 1;
}

int run(ktrl::FileSystem& files, ktrl::Environment& environment) {
    ktrl::reserve_standard_descriptors();
    const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
    int drawing_fd = drawing_descriptor(output_is_terminal);
    ktrl::TerminalDescription description =
        drawing_fd >= 0 ? ktrl::describe_terminal(drawing_fd, environment) : ktrl::TerminalDescription{};
    if (!description.refusal.empty()) {
        if (output_is_terminal) return refuse(description);
        close(drawing_fd);  // the output is redirected: nothing need be drawn
        drawing_fd = -1;
    }
    const bool keys_in_utf8 = description.capabilities.glyphs == ktrl::GlyphForm::utf8;
    ktrl::LinuxTerminalOutput terminal(drawing_fd, std::move(description.capabilities));
    ktrl::LinuxByteOutput standard_output(STDOUT_FILENO);
    ktrl::TerminalMode terminal_mode;
    std::optional<ktrl::LinuxTerminalKeys> terminal_keys;
    std::optional<ktrl::LinuxStreamKeys> stream_keys;
    ktrl::LinuxKeys& keyboard =
        isatty(STDIN_FILENO) == 1
            ? static_cast<ktrl::LinuxKeys&>(terminal_keys.emplace(ktrl::LinuxTerminalKeys::of_terminal(
                  STDIN_FILENO, terminal_mode, keys_in_utf8, ktrl::terminal_key_strings, description.line_feed_is_enter,
                  std::move(description.typed_codes), description.scan_codes)))
            : stream_keys.emplace(STDIN_FILENO);
    ktrl::LinuxHost host(keyboard, terminal_mode);
    ktrl::LinuxProcessRunner processes(environment);
    ktrl::LinuxOwnProcess own_process;
    ktrl::TextFileService text_files(files, own_process);
    ktrl::Console console({drawing_fd >= 0 ? &terminal : nullptr, &standard_output, &keyboard, !output_is_terminal});

    const ktrl::Installed host_installed = ktrl::install_host(host);
    const TerminalGuard terminal_guard;
    const ktrl::Installed console_installed = console.install();
    const ktrl::Installed files_installed = ktrl::install_file_service(text_files);
    const ktrl::Installed commands_installed =
        ktrl::install_command_service(processes, files, environment, own_process);
    ktrl::start_program();
    ktrl::show_opening_screen();
    ktrl::run_main_menu();
    ktrl::end_program();
}

}  // namespace

namespace ktrl {

int run_utility(int argc, char** argv, FileSystem& files) {
    LinuxEnvironment environment;
    switch (request_of(argc, argv)) {
        case Request::help: return print(std::string(kUsage) + "\n" + std::string(kHelp));
        case Request::version: return print(kVersion);
        case Request::show: return show_settings(files, locale_glyphs(environment));
        case Request::unknown_option: return refuse_option(argv[1]);
        case Request::run: break;
    }
    try {
        return run(files, environment);
    } catch (const ProgramEnd& end) {
        return end.status;
    } catch (...) {
        return 255;
    }
}

}  // namespace ktrl
