// Reading a typed line as exactly one value: leading spaces dropped; text
// between double quotes as it stands, else up to a comma with trailing
// spaces dropped; anything left after the value but spaces makes the line
// not read at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ktrl {

// The one value a line holds, or nothing when it holds more (a comma, or
// anything after a closing double quote).
std::optional<std::string> read_one_value(std::string_view line);

}  // namespace ktrl
