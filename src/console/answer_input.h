// Asking a question: the prompt, one line typed and edited, and the line
// read as exactly one value. A line that does not read is answered with
// "Redo from start" and the question is asked again.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.h"

namespace ktrl {

using Answer = std::string;

Answer ask(std::string_view prompt, Where where = Where::current());

}  // namespace ktrl
