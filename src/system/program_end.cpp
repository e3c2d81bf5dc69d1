#include "system/program_end.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "linux/keyboard.h"
#include "linux/signals.h"
#include "linux/terminal.h"

namespace ktrl {

namespace {

struct MessageEntry {
    int number;
    std::string_view text;
};

// The numbers that nothing in this program raises have entries without text.
constexpr std::array kMessages = {
    MessageEntry{2, ""}, MessageEntry{3, ""}, MessageEntry{4, ""},
    MessageEntry{5, "Illegal function call"}, MessageEntry{6, ""},
    MessageEntry{7, "Out of memory"}, MessageEntry{9, ""}, MessageEntry{10, ""},
    MessageEntry{11, ""}, MessageEntry{13, ""}, MessageEntry{14, "Out of string space"},
    MessageEntry{16, ""}, MessageEntry{19, ""}, MessageEntry{20, ""}, MessageEntry{24, ""},
    MessageEntry{25, "Device fault"}, MessageEntry{27, ""}, MessageEntry{39, ""},
    MessageEntry{40, ""}, MessageEntry{50, ""}, MessageEntry{51, ""},
    MessageEntry{52, "Bad file name or number"}, MessageEntry{53, ""}, MessageEntry{54, ""},
    MessageEntry{55, "File already open"}, MessageEntry{56, ""},
    MessageEntry{57, "Device I/O error"}, MessageEntry{58, ""}, MessageEntry{59, ""},
    MessageEntry{61, "Disk full"}, MessageEntry{62, "Input past end of file"},
    MessageEntry{63, ""}, MessageEntry{64, ""}, MessageEntry{67, "Too many files"},
    MessageEntry{68, "Device unavailable"}, MessageEntry{69, ""},
    MessageEntry{70, "Permission denied"}, MessageEntry{71, "Disk not ready"},
    MessageEntry{72, "Disk-media error"}, MessageEntry{73, ""}, MessageEntry{74, ""},
    MessageEntry{75, "Path/File access error"}, MessageEntry{76, "Path not found"},
    MessageEntry{255, "Unprintable error"},
};

constexpr std::string_view kReportName = "KTRLCNFG";
constexpr std::string_view kKeyWaitText = "Hit any key to return to system";

// Thrown by a failure reported while an end is already closing files, so
// that the end goes on with the files still open.
struct FailureDuringEnd {};

struct ProgramState {
    std::array<Hook, 3> hooks{};
    ReportOutput report{};
    bool output_is_console = false;
    bool input_is_console = false;
    bool ending = false;
    TerminalMode terminal;
};

ProgramState& state() {
    static ProgramState program;
    return program;
}

void write_plain(std::string_view text) { write_all(STDOUT_FILENO, text); }
void flush_nothing() {}

ReportOutput& report_output() {
    ProgramState& program = state();
    if (program.report.write == nullptr) program.report = {write_plain, flush_nothing};
    return program.report;
}

void call_hook(HookSlot slot) {
    if (Hook hook = state().hooks[static_cast<std::size_t>(slot)]) hook();
}

void write_report(int error_number, std::source_location where) {
    const auto message = failure_message(error_number);
    std::string report = "\r\n";
    report += message ? *message : "Unprintable error";
    report += " in ";
    report += "module ";
    report += kReportName;
    report += " at address ";
    report += location_of(where);
    report += "\r\n";
    report_output().write(report);
}

// Closes what is still open. A close that fails is reported and the rest
// are still closed. True when any report was written.
bool close_files_reporting() {
    bool reported = false;
    for (;;) {
        try {
            call_hook(HookSlot::file_end);
            return reported;
        } catch (const FailureDuringEnd&) {
            reported = true;
        }
    }
}

void key_wait() {
    ReportOutput& out = report_output();
    out.write("\r\n");
    out.write(kKeyWaitText);
    out.flush();
    pause_before_key_wait();
    discard_typeahead();
    wait_for_any_key();
    out.write("\r\n");
}

[[noreturn]] void finish(bool wait_for_key) {
    ProgramState& program = state();
    if (wait_for_key && program.output_is_console && program.input_is_console) key_wait();
    call_hook(HookSlot::screen_end);
    report_output().flush();
    give_back_taken_state();
    throw ProgramEnd{0};
}

}  // namespace

void install_hook(HookSlot slot, Hook operation) { state().hooks[static_cast<std::size_t>(slot)] = operation; }

void install_report_output(ReportOutput output) { state().report = output; }

std::optional<std::string_view> failure_message(int error_number) {
    for (const MessageEntry& entry : kMessages)
        if (entry.number == error_number && !entry.text.empty()) return entry.text;
    return std::nullopt;
}

bool output_is_console() { return state().output_is_console; }
bool input_is_console() { return state().input_is_console; }

std::string location_of(std::source_location where) {
    // The first group stands for where the code was loaded, which changes
    // from run to run but not within one.
    const auto base = reinterpret_cast<std::uintptr_t>(&location_of);
    const unsigned segment = static_cast<unsigned>((base >> 12) & 0xFFFF);
    // The second names the call site, from its file name, line and column.
    std::string_view file = where.file_name();
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](std::uint32_t value) {
        hash ^= value;
        hash *= 16777619u;
    };
    for (char c : file) mix(static_cast<unsigned char>(c));
    mix(where.line());
    mix(where.column());
    const unsigned offset = (hash ^ (hash >> 16)) & 0xFFFF;
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

void start_program() {
    ProgramState& program = state();
    install_signal_handlers();
    // A closed output must lose characters, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    program.output_is_console = isatty(STDOUT_FILENO) == 1;
    program.input_is_console = isatty(STDIN_FILENO) == 1;
    call_hook(HookSlot::screen_start);
    if (program.input_is_console) program.terminal.take(STDIN_FILENO);
}

void end_program() {
    ProgramState& program = state();
    program.ending = true;
    finish(close_files_reporting());
}

void fail(int error_number, std::source_location where) {
    ProgramState& program = state();
    write_report(error_number, where);
    if (program.ending) throw FailureDuringEnd{};
    program.ending = true;
    close_files_reporting();
    finish(true);
}

void stop_on_break() {
    ProgramState& program = state();
    program.ending = true;
    discard_typeahead();
    report_output().write("*Break*");
    close_files_reporting();
    finish(true);
}

void startup_failure(std::string_view message) {
    std::string text = "\r\n";
    text += message;
    text += "\r\n";
    write_all(STDOUT_FILENO, text);
    give_back_taken_state();
    throw ProgramEnd{0};
}

void give_back_taken_state() { state().terminal.give_back(); }

void lend_terminal() { state().terminal.give_back(); }

void take_terminal_back() { state().terminal.take_again(); }

}  // namespace ktrl
