// The screen model under random operations: the cursor stays on the screen
// (one past the right edge at most), and nothing but a clear, the key line
// or writing on it changes the last row.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/screen.h"

namespace {

// Only the width of the first screen is used, so both must have the same shape; here one is a copy
// of the other.
bool same_row(const ktrl::Screen& a, const ktrl::Screen& b, int row) {
    for (int column = 1; column <= a.columns(); ++column)
        if (a.cell(row, column) != b.cell(row, column)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int shapes[][2] = {{25, 80}, {43, 80}, {50, 80}, {25, 40}};
    // An empty input has no byte to choose a shape with, so it gets the default screen.
    ktrl::Screen screen = size > 0 ? ktrl::Screen(shapes[data[0] % 4][0], shapes[data[0] % 4][1]) : ktrl::Screen();
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::uint8_t op = data[i] % 9;
        const std::uint8_t a = data[i + 1];
        const std::uint8_t b = data[i + 2];
        // Taken before the operation, which may itself move the cursor off the last row after
        // writing there.
        const bool on_last_row = screen.cursor_row() == screen.status_row();
        const ktrl::Screen before = screen;
        bool may_change_last_row = on_last_row;
        switch (op) {
            case 0: screen.set_color(a % 40 - 2, b % 20 - 2); break;
            // Rows run from -1 to 52 and columns from -1 to 82, so positions off the screen on
            // either side are tried too.
            case 1: screen.locate(a % 54 - 1, b % 84 - 1); break;
            case 2:
                screen.write_char(a);
                // Byte 12, the form feed, may change the last row as a clear does; |= keeps the
                // leave already given when the cursor began there.
                may_change_last_row |= a == 12;
                break;
            case 3:
                screen.print_line(std::string(b % 200, static_cast<char>(a)));
                may_change_last_row |= a == 12;
                break;
            case 4: screen.new_line(); break;
            case 5:
                screen.clear_screen();
                may_change_last_row = true;
                break;
            case 6:
                screen.set_key_line_shown(!screen.key_line_shown());
                may_change_last_row = true;
                break;
            // Byte 12 gets no exception here or in put_glyph: unless the cursor began on the last
            // row, that row must stay as it was.
            case 7: screen.put_teletype(a); break;
            default: screen.put_glyph(a); break;
        }
        if (screen.cursor_row() < 1 || screen.cursor_row() > screen.rows()) std::abort();
        // On 80 columns, 81 is allowed: the cursor past the right edge.
        if (screen.cursor_column() < 1 || screen.cursor_column() > screen.columns() + 1) std::abort();
        if (!may_change_last_row && !same_row(before, screen, screen.status_row())) std::abort();
    }
    return 0;
}
