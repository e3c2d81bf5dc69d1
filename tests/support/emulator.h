// A real terminal emulator (libvterm) in the tests: what a user would see of
// the bytes the program sends, as cells in the screen model's own terms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace ktrl::testing {

struct ShownCell {
    int code = ' ';      // the code page 437 code of the glyph, -1 if it has none
    int foreground = 7;  // PC colour number 0-15
    int background = 0;  // PC colour number 0-7
    bool blink = false;
};

class Emulator {
public:
    Emulator(int rows = 25, int columns = 80);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes);
    // What the terminal answered to the queries it was fed (a cursor
    // position report, say), taken once.
    std::string take_answers();
    void resize(int rows, int columns);
    ShownCell cell(int row, int column) const;  // 1-based
    std::string row_text(int row) const;        // as code page 437 codes, '?' for none
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; }  // libvterm's shape number
    bool cursor_blinks() const { return cursor_blink_; }
    int bells() const { return bells_; }
    // Whether the arrow keys would send their application forms (ESC O D),
    // as after smkx: a program must not leave the terminal so.
    bool cursor_keys_in_application_mode();
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    static int on_settermprop(int prop, void* raw, void* user);
    static int on_bell(void* user);

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;
    bool cursor_blink_ = true;
    int bells_ = 0;
    std::string answers_;
};

}  // namespace ktrl::testing
