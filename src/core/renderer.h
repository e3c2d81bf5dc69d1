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
// Sequences used, each only where the capabilities have it:
//   CSI r;c H   cursor position        CSI n C / CSI n D   cursor right / left
//   CSI t;b r   scroll area (CSI r: the whole screen), then LF at its foot
//   the entry's clear (CSI H CSI 2J on xterm)  home and erase
//   CSI ... m   colours (16, or 38;2 and 48;2 direct) and blink
//   CSI K       erase to the end of the row, where an erase keeps the pen's
//               background
//   CSI ?25l / ?25h  hide / show the cursor
//   CSI n SP q  cursor shape (xterm); CSI ?n c on the Linux console
//   BEL         the bell
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/terminal.h"

namespace ktrl {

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
    const std::string& hand_back_bytes() const { return hand_back_bytes_; }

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
    void move_to(const Screen& wanted, int row, int column, std::string& out);
    std::string shortest_move(const Screen& wanted, int row, int column);
    std::string move_along_row(const Screen& wanted, int column);
    bool moves_horizontally(int count, char final) const;
    bool gap_is_cheaper(const Screen& wanted, int column, std::string& gap);
    void set_pen(std::uint8_t attr, std::string& out);
    void set_pen_with_entry_strings(std::uint8_t attr, std::string& out);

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
    bool plain_reset_ = false;    // the entry's reset ends in CSI 0 m or CSI m
    std::string reset_prefix_;    // what of it goes before the colours
};

}  // namespace ktrl
