/*
 * Finds where the value ends, then refuses the line if anything but spaces follows.
 */
#include "core/value_reader.h"

#include <algorithm>

namespace ktrl {

std::optional<std::string> read_one_value(std::string_view line) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::string();
    std::string value;
    std::size_t after;
    if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        // An unclosed quote takes the whole rest, trailing spaces included.
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        value = line.substr(i + 1, close - i - 1);
        after = close + 1;
    } else {
        // Without a comma, npos becomes the line's length. "ab , c" stops at 3, where the comma
        // makes the result nullopt.
        after = std::min(line.find(',', i), line.size());
        value = line.substr(i, after - i);
        value.erase(value.find_last_not_of(' ') + 1);
    }
    if (line.find_first_not_of(' ', after) != std::string_view::npos) return std::nullopt;
    return value;
}

}  // namespace ktrl
