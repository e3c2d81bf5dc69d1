// Scanning what the terminal sent for its cursor report: a report found is
// cut out whole and nothing else changes; none found leaves every byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cursor_report.h"

namespace {

bool is_report(const std::string& text) {
    if (text.size() < 4 || text.compare(0, 2, "\x1b[") != 0 || text.back() != 'R') return false;
    const std::string middle = text.substr(2, text.size() - 3);
    const auto semicolon = middle.find(';');
    if (semicolon == std::string::npos || middle.find(';', semicolon + 1) != std::string::npos) return false;
    return middle.find_first_not_of("0123456789;") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string bytes = input;
    const auto position = ktrl::take_cursor_report(bytes);
    if (!position) {
        if (bytes != input) std::abort();
        return 0;
    }
    if (bytes.size() >= input.size() || position->first < 0 || position->second < 0) std::abort();
    // What was cut out is one whole report; the bytes around it are as they were.
    const std::size_t cut = input.size() - bytes.size();
    bool found = false;
    for (std::size_t at = 0; at <= bytes.size() && !found; ++at)
        found = input.compare(0, at, bytes, 0, at) == 0 &&
                input.compare(at + cut, std::string::npos, bytes, at, std::string::npos) == 0 &&
                is_report(input.substr(at, cut));
    if (!found) std::abort();
    return 0;
}
