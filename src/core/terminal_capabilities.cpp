#include "core/terminal_capabilities.h"

namespace ktrl {

std::vector<std::string> ansi_foregrounds() {
    std::vector<std::string> strings;
    strings.reserve(16);
    for (int pc = 0; pc < 16; ++pc) {
        const int sgr = (pc < 8 ? 30 : 90) + kAnsiOfPc[static_cast<std::size_t>(pc & 7)];
        strings.push_back("\x1b[" + std::to_string(sgr) + "m");
    }
    return strings;
}

std::vector<std::string> ansi_backgrounds() {
    std::vector<std::string> strings;
    strings.reserve(kAnsiOfPc.size());
    for (const int ansi : kAnsiOfPc) strings.push_back("\x1b[4" + std::to_string(ansi) + "m");
    return strings;
}

std::vector<std::string> ansi_moves(char final) {
    std::vector<std::string> moves(1);
    moves.reserve(kLongestMove + 1);
    for (int count = 1; count <= kLongestMove; ++count) moves.push_back("\x1b[" + std::to_string(count) + final);
    return moves;
}

}  // namespace ktrl
