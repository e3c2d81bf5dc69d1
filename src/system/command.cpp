#include "system/command.h"

#include <cerrno>
#include <vector>

#include "system/command_interpreter.h"
#include "console/console.h"
#include "linux/process.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

// Starts the interpreter with the terminal given back for the time it runs;
// returns its start-up error, 0 when it ran.
int run_interpreter(const std::string& interpreter, std::string_view command_line) {
    std::vector<std::string> arguments = {interpreter};
    if (!command_line.empty()) {
        arguments.emplace_back("/C");
        arguments.emplace_back(command_line);
    }
    lend_screen();
    lend_terminal();
    const int error = run_and_wait(interpreter, arguments);
    take_terminal_back();
    take_screen_back();
    return error;
}

}  // namespace

std::string argument_text(std::string_view command_line) {
    if (command_line.empty()) return {};
    std::string text = "/C ";
    text += command_line;
    return text;
}

void run_command(std::string_view command_line, Where where) {
    if (command_line.size() > kMaxCommandLine) fail(Failure::illegal_function_call, where);
    const char* interpreter = environment_value("COMSPEC=");
    if (interpreter == nullptr) {
        write_plain(run_builtin_command(command_line));
        return;
    }
    const int error = run_interpreter(interpreter, command_line);
    if (error == ENOMEM || error == EAGAIN) fail(Failure::out_of_memory, where);
    if (error != 0) fail(Failure::illegal_function_call, where);
}

}  // namespace ktrl
