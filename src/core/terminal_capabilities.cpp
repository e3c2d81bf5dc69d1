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

std::vector<std::string> moves_by_count(std::string_view before, std::string_view after) {
    std::vector<std::string> moves(1);
    moves.reserve(kLongestMove + 1);
    // Copies of a move with the count's digits set in place: put together a
    // part at a time, the moves would cost more than the rest of the
    // terminal's description.
    const std::size_t digits_at = before.size();
    std::string move = std::string(before) + "0" + std::string(after);
    for (int count = 1; count <= kLongestMove; ++count) {
        if (count == 10) move.insert(digits_at, 1, '1');
        if (count >= 10) move[digits_at] = static_cast<char>('0' + count / 10);
        move[digits_at + (count >= 10 ? 1 : 0)] = static_cast<char>('0' + count % 10);
        moves.push_back(move);
    }
    return moves;
}

std::vector<std::string> ansi_moves(char final) { return moves_by_count("\x1b[", std::string_view(&final, 1)); }

}  // namespace ktrl
