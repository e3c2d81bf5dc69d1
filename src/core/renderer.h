// Brings a terminal to the screen model, with only what its capabilities
// declare.
//
// The renderer remembers what the terminal shows (cells, pen, cursor place,
// visibility and shape) and turns the difference to the wanted model into the
// fewest bytes it can find: only the cells the model marks as written are
// compared, unchanged ones are skipped, colours are sent only when they
// change, and each cursor move takes its cheapest form. After the model was
// cleared, or after forget(), it assumes nothing about the terminal and
// repaints from an erase.
//
// A terminal shorter than the model shows its rows from the top, and its
// last row shows the model's last row (the key line); the rows just above
// that are the ones hidden. A narrower one shows the left part.
//
// What it sends, each only where the capabilities have it: the entry's own
// strings, and the additions that the capabilities name.
//   moves     CSI r;c H (the entry's cup, its parameters of 1 left out);
//             the entry's cub1, cuf1, cuu1, cud1 and its cub and cuf, the
//             shortest; its cr, and nel, or cr and cud1 or ind, to the next
//             row (a line feed alone where ONLCR adds the carriage return)
//   scrolls   the entry's csr (CSI t;b r) around the scroll area, then its
//             ind at the area's foot, then csr for the whole screen
//   erases    the entry's clear; its el (CSI K), where an erase keeps the
//             pen's background
//   the pen   the entry's sgr0, its colour strings and blink, and its bold
//             for bright colours where the colour strings have none; SGRs
//             that follow each other merged into one; 38;2 and 48;2 for
//             colours by value
//   cursor    the entry's civis and cnorm (or CSI ?25l and ?25h alone);
//             CSI n SP q for shapes (xterm), CSI ?n c on the Linux console
//   keypad    the entry's smkx with the first frame, rmkx in the hand-back
//   glyphs    UTF-8, code page bytes, or a table with the entry's smacs and
//             rmacs around line glyphs
//   bell      the entry's bel, else its flash
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/screen.h"
#include "core/terminal_capabilities.h"

namespace ktrl {

// The pen the PC's screen starts with, and hands to a command: light grey
// on black.
inline constexpr std::uint8_t kPcStartPen = 0x07;

class Renderer {
public:
    Renderer(int terminal_rows, int terminal_columns, TerminalCapabilities capabilities);

    // The bytes that bring the terminal from what it shows to `wanted`.
    // Consumes the model's pending bells.
    std::string frame(Screen& wanted);

    // The bytes that give the terminal back its own pen, cursor shape and
    // cursor mark; what the screen shows stays. The same bytes serve an end
    // that cannot ask the renderer (a signal): see hand_back_bytes().
    std::string hand_back();
    // The frame, the cursor at the model's cursor, and the hand-back, in one.
    std::string frame_and_hand_back(Screen& wanted);
    // The frame, the cursor at the model's cursor, and the terminal lent to
    // a command as the PC's screen had it: the pen light grey on black (in
    // the entry's own colour strings), the cursor shown in its own shape,
    // the keypad as the entry's rmkx leaves it.
    std::string frame_and_lend(Screen& wanted);
    const std::string& hand_back_bytes() const { return hand_back_bytes_; }
    // From wherever the cursor stands (a command moved it), to the start of
    // the row `count` rows down, scrolling at the foot as a line feed does.
    std::string rows_down_from_anywhere(int count) const;

    // The terminal may show anything now (it was resized, or stopped and
    // continued): the next frame repaints all.
    void forget();
    // Another program wrote to the terminal: what it shows stays until the
    // model writes a cell again, and then that cell is drawn whatever the
    // renderer drew there before.
    void forget_cells();
    void resize(int terminal_rows, int terminal_columns);

private:
    void repaint_from_erase(const Screen& wanted, std::string& out);
    int shown_row(int model_row) const;
    int model_row(int terminal_row) const;
    bool follow_key_line(const Screen& wanted);
    bool erase_rest_of_row(const Screen& wanted, int row, int column, int written, std::string& out);
    void follow_scrolls(const Screen& wanted, std::string& out);
    void scroll_terminal(int bottom, int count, std::string& out);
    void draw_changes(const Screen& wanted, int row, int first, int last, std::string& out);
    void draw_after_erase(const Screen& wanted, int row, int last, std::string& out);
    void draw_cell(const Screen& wanted, int row, int column, std::string& out);
    int draw_run_in_pen(const Cell* cells, int row, int column, int last, std::string& out);
    void move_to(const Screen& wanted, int row, int column, std::string& out);
    std::string shortest_move(const Screen& wanted, int row, int column);
    std::optional<std::string> move_along_row(const Screen& wanted, int column);
    std::optional<std::string> relative_move(int from, int to) const;
    std::optional<std::string> then_right(const std::string& to_line_start, int column) const;
    std::optional<std::string> then_along(const std::string& vertical, int column) const;
    std::optional<std::string> next_line_start() const;
    bool down_keeps_column() const;
    bool gap_is_cheaper(const Screen& wanted, int column, std::string& gap);
    void set_pen(std::uint8_t attr, std::string& out);
    std::string foreground_string(std::uint8_t attr) const;
    std::string background_string(std::uint8_t attr) const;
    std::pair<std::string, std::string> colours_to_send(std::uint8_t attr, bool after_reset) const;
    void note_handed_back();

    void put_code(std::uint8_t code, std::string& out);
    bool in_alternate_set(std::uint8_t code) const {
        return caps_.glyphs == GlyphForm::table && code < caps_.glyph_in_alternate_set.size() &&
               caps_.glyph_in_alternate_set[code];
    }
    void leave_alternate_set(std::string& out);
    void place_visible_cursor(const Screen& wanted, std::string& out);
    void move_to_cursor(const Screen& wanted, std::string& out);
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(model_columns_) +
               static_cast<std::size_t>(column - 1);
    }
    // Where colours are shown, a cell is its code and its whole attribute:
    // a blank's foreground is the colour of the cursor over it, and the
    // console's attribute byte. Without colours only a glyph's blink shows.
    bool looks_same(const Cell& a, const Cell& b) const {
        if (caps_.colours != ColourDepth::none) return a == b;
        if (a.code != b.code) return false;
        return a.code == ' ' || !caps_.attributes || (a.attr & 0x80) == (b.attr & 0x80);
    }
    // Whether an erase in this attribute leaves exactly such blanks.
    bool erase_gives(std::uint8_t attr) const {
        return caps_.colours == ColourDepth::none ||
               (caps_.back_colour_erase && (caps_.erase_keeps_bright || (attr & 0x08) == 0));
    }
    bool shows(int row, int column, const Cell& cell) const {
        return known_[index(row, column)] != 0 && looks_same(shown_[index(row, column)], cell);
    }
    void sync_size(const Screen& wanted);

    int terminal_rows_;
    int terminal_columns_;
    TerminalCapabilities caps_;
    bool keypad_sent_ = false;

    int model_rows_ = 0;
    int last_row_shows_ = 0;  // the model row on the last row of a shorter terminal
    int model_columns_ = 0;
    std::string hand_back_bytes_;
    std::vector<Cell> shown_;
    std::vector<std::uint8_t> known_;  // 0: another program may have written the cell
    bool shown_known_ = false;
    std::uint64_t clears_seen_ = 0;
    Cell erased_{};  // the blank the last erase left

    std::uint8_t pen_ = 0x07;
    bool pen_known_ = false;
    int row_ = 1;
    int column_ = 1;
    bool place_known_ = false;
    bool wrap_pending_ = false;
    bool cursor_visible_ = true;
    bool cursor_mark_known_ = false;  // whether the terminal shows the mark as cursor_visible_ says
    CursorShape shape_ = CursorShape::start;
    bool alternate_set_ = false;  // the terminal writes its line-drawing set
    std::string lend_bytes_;      // the hand-back but for the pen's reset
};

}  // namespace ktrl
