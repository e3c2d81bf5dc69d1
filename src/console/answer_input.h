// Asking a question: the prompt, one line typed and edited, and the line
// read as exactly one value. A line that does not read is answered with
// "Redo from start" and the question is asked again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace ktrl {

using Answer = std::string;

Answer ask(std::string_view prompt, Where where = Where::current());

// The one value a line holds, or nothing when it holds more (a comma, or
// anything after a closing double quote).
std::optional<std::string> read_one_value(std::string_view line);

}  // namespace ktrl
