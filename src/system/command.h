// Handing one command line to the command interpreter: the program that
// COMSPEC names, run with "/C" and the line on the same terminal; or, when
// COMSPEC is not set, our own small interpreter.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"

namespace ktrl {

constexpr std::size_t kMaxCommandLine = 124;

// What the interpreter receives: "/C " and the line, nothing for an empty one.
std::string argument_text(std::string_view command_line);

void run_command(std::string_view command_line, Where where = Where::current());

}  // namespace ktrl
