// A terminal that wraps as soon as its last column is written (am without
// xenl, as ansi, pcansi and cygwin declare): the cursor goes to the next
// row's start at once, and the last cell of the last row scrolls the
// screen. Follows a program's bytes as such a terminal would, far enough to
// tell where each glyph lands and whether the screen scrolled.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ktrl::testing {

struct WrapAtOnce {
    explicit WrapAtOnce(bool utf8 = true) : utf8_(utf8) {}

    int row = 1;
    int column = 1;
    bool scrolled = false;
    std::vector<std::vector<bool>> printed = std::vector<std::vector<bool>>(26, std::vector<bool>(81, false));

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i = control_sequence(bytes, i);
            } else if (c == 0x1b) {
                // ESC ( B and the like designate a set: three bytes; others two.
                i += (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) ? 2 : 1;
            } else if (c == '\r') {
                column = 1;
            } else if (c == '\n') {
                if (row == 25) scrolled = true;
                row = std::min(row + 1, 25);
            } else if (c >= 0x20 && (!utf8_ || (c & 0xC0) != 0x80)) {
                print();
            }
        }
    }

private:
    void print() {
        printed[static_cast<std::size_t>(row)][static_cast<std::size_t>(std::clamp(column, 1, 80))] = true;
        if (column < 80) {
            ++column;
        } else if (row < 25) {
            ++row;
            column = 1;
        } else {
            scrolled = true;
            column = 1;
        }
    }

    std::size_t control_sequence(std::string_view bytes, std::size_t start) {
        std::size_t end = start + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        if (end >= bytes.size()) return end;
        const std::string params(bytes.substr(start + 2, end - start - 2));
        const bool numbered = !params.empty() && params[0] >= '0' && params[0] <= '9';
        const int first = numbered ? std::stoi(params) : 0;
        if (bytes[end] == 'H') {
            const auto semicolon = params.find(';');
            row = std::max(first, 1);
            column = semicolon == std::string::npos || semicolon + 1 == params.size()
                         ? 1
                         : std::stoi(params.substr(semicolon + 1));
        } else if (bytes[end] == 'C') {
            column += std::max(first, 1);
        } else if (bytes[end] == 'D') {
            column -= std::max(first, 1);
        }
        return end;
    }

    bool utf8_;
};

}  // namespace ktrl::testing
