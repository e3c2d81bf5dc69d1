#include "system/command.h"

#include <cerrno>

#include "system/command_interpreter.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

void do_nothing() {}
void show_nothing(std::string_view) {}

struct CommandService {
    CommandScreen screen{do_nothing, do_nothing, show_nothing};
    ProcessRunner* processes = nullptr;
    FileSystem* files = nullptr;
};

CommandService service;

// Starts the interpreter with the terminal given back for the time it runs;
// returns its start-up error, 0 when it ran.
int run_interpreter(const std::string& interpreter, std::string_view command_line) {
    std::vector<std::string> arguments = {interpreter};
    if (!command_line.empty()) {
        arguments.emplace_back("/C");
        arguments.emplace_back(command_line);
    }
    service.screen.lend();
    lend_terminal();
    const int error = service.processes->run_and_wait(interpreter, arguments);
    take_terminal_back();
    service.screen.take_back();
    return error;
}

}  // namespace

void install_command_screen(CommandScreen screen) { service.screen = screen; }

void install_command_service(ProcessRunner& processes, FileSystem& files) {
    service.processes = &processes;
    service.files = &files;
}

std::string argument_text(std::string_view command_line) {
    if (command_line.empty()) return {};
    std::string text = "/C ";
    text += command_line;
    return text;
}

void run_command(std::string_view command_line, Where where) {
    if (command_line.size() > kMaxCommandLine) fail(Failure::illegal_function_call, where);
    const auto interpreter = service.processes->environment_value("COMSPEC=");
    if (!interpreter) {
        service.screen.write(run_builtin_command(*service.files, command_line));
        return;
    }
    const int error = run_interpreter(*interpreter, command_line);
    if (error == ENOMEM || error == EAGAIN) fail(Failure::out_of_memory, where);
    if (error != 0) fail(Failure::illegal_function_call, where);
}

}  // namespace ktrl
