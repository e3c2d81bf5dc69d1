#include "system/program_end.h"

#include <new>

namespace ktrl {

namespace {

constexpr std::string_view kReportName = "KTRLCNFG";
constexpr std::string_view kKeyWaitText = "Hit any key to return to system";

// Thrown by a failure reported while an end is already closing files, so
// that the end goes on with the files still open.
struct FailureDuringEnd {};

// One run of the program: what the host is, and how far the run has come.
struct Run {
    Host* host = nullptr;
    bool output_is_console = false;
    bool input_is_console = false;
    bool ending = false;
};

struct ProgramState {
    FileCloser close_files = nullptr;
    ScreenService* screen = nullptr;
    Run run;
};

ProgramState& state() {
    static ProgramState program;
    return program;
}

void write_plain(std::string_view text) {
    if (Host* host = state().run.host) host->write_standard_output(text);
}

// The screen before one takes part: the reports on standard output.
class PlainScreen final : public ScreenService {
public:
    void start() override {}
    void hand_back() override {}
    void write_plain(std::string_view text) override { ktrl::write_plain(text); }
    void flush() override {}
    void lend() override {}
    void take_back() override {}
    void repaint(Wakeup) override {}
};

void write_report(Failure failure, Where where) {
    const auto message = failure_message(failure);
    std::string report = "\r\n";
    report += message ? *message : "Unprintable error";
    report += " in ";
    report += "module ";
    report += kReportName;
    report += " at address ";
    report += location_of(where);
    report += "\r\n";
    screen_service().write_plain(report);
}

// Closes what is still open. A close that fails is reported and the rest
// are still closed. True when any report was written.
bool close_files_reporting() {
    bool reported = false;
    for (;;) {
        try {
            if (FileCloser close_files = state().close_files) close_files();
            return reported;
        } catch (const FailureDuringEnd&) {
            reported = true;
        }
    }
}

void key_wait() {
    ScreenService& out = screen_service();
    out.write_plain("\r\n");
    out.write_plain(kKeyWaitText);
    out.flush();
    Host& host = *state().run.host;
    host.pause_before_key_wait();
    host.discard_typeahead();
    for (Wakeup woken = host.wait_for_any_key(); woken != Wakeup::none; woken = host.wait_for_any_key())
        out.repaint(woken);
    out.write_plain("\r\n");
}

[[noreturn]] void finish(bool wait_for_key) {
    ProgramState& program = state();
    if (wait_for_key && program.run.output_is_console && program.run.input_is_console && program.run.host) key_wait();
    screen_service().hand_back();
    screen_service().flush();
    if (Host* host = program.run.host) host->hold_signals_to_the_end();
    release_terminal();
    throw ProgramEnd{0};
}

}  // namespace

Installed install_file_closer(FileCloser close_files) { return install_into(state().close_files, close_files); }

Installed install_screen_service(ScreenService& screen) { return install_into(state().screen, &screen); }

ScreenService& screen_service() {
    static PlainScreen plain;
    if (ScreenService* screen = state().screen) return *screen;
    return plain;
}

// A host begins a run of its own; the guard brings back the one before.
Installed install_host(Host& host) { return install_into(state().run, Run{&host}); }

// No memory for what the start sets up is the start-up failure "Out of memory".
void start_program() {
    ProgramState& program = state();
    Host& host = *program.run.host;
    try {
        host.install_handlers();
        program.run.output_is_console = host.output_is_console();
        program.run.input_is_console = host.input_is_console();
        screen_service().start();
    } catch (const std::bad_alloc&) {
        startup_failure("Out of memory");
    }
    if (program.run.input_is_console) host.take_terminal();
}

void end_program() {
    ProgramState& program = state();
    program.run.ending = true;
    finish(close_files_reporting());
}

void fail(Failure failure, Where where) {
    ProgramState& program = state();
    write_report(failure, where);
    if (program.run.ending) throw FailureDuringEnd{};
    program.run.ending = true;
    close_files_reporting();
    finish(true);
}

void stop_on_break() {
    ProgramState& program = state();
    program.run.ending = true;
    if (program.run.host) program.run.host->discard_typeahead();
    screen_service().write_plain("*Break*");
    close_files_reporting();
    finish(true);
}

void startup_failure(std::string_view message) {
    std::string text = "\r\n";
    text += message;
    text += "\r\n";
    write_plain(text);
    release_terminal();
    throw ProgramEnd{0};
}

void release_terminal() {
    if (Host* host = state().run.host) host->give_back_terminal();
}

void retake_terminal() {
    ProgramState& program = state();
    if (program.run.host && program.run.input_is_console) program.run.host->take_terminal();
}

}  // namespace ktrl
