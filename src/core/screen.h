// The text screen as plain data: cells, cursor, colour and the function-key
// line, with the rules by which characters, line ends and clears change them.
// Nothing here does I/O; the renderer brings a terminal to this model.
//
// Positions are 1-based. The last row plays the part of the status row: it
// lies outside the scroll area (every row above it) and never scrolls. The
// cursor column may be one past the right edge while a wrap is pending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktrl {

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { start, underline, half_block };

// The columns of one row written since the renderer last looked; none when
// `first` is past `last`.
struct RowDamage {
    int first = 1 << 30;
    int last = 0;
    bool any() const { return first <= last; }
};

// The attribute byte of PC colour text modes: foreground in bits 0-3,
// background modulo 8 in bits 4-6, bit 7 for a blinking foreground (16-31).
constexpr std::uint8_t attribute_of(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (foreground >= 16 ? 0x80 : 0));
}

class Screen {
public:
    static constexpr int kStandardRows = 25;
    static constexpr int kStandardColumns = 80;
    // The tab stops, every 8 columns: the screen's and those the line editor
    // fills to with spaces.
    static constexpr int kTabWidth = 8;

    explicit Screen(int rows = kStandardRows, int columns = kStandardColumns);

    // The model for a terminal of that many rows: 50 rows from 50 on, 43
    // from 43 on, else 25; always 80 columns, however wide the terminal. A
    // terminal's window has no narrow text mode to switch to, and the
    // utility needs the 80 columns: a narrower terminal is refused at the
    // start, and one made narrower later shows the left part.
    static Screen sized_for_terminal(int terminal_rows);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int status_row() const { return rows_; }
    int scroll_bottom() const { return rows_ - 1; }

    const Cell& cell(int row, int column) const { return cells_[offset(row, column)]; }
    std::string row_text(int row) const;  // the codes of one row, for tests and tools

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    std::uint8_t attribute() const { return attribute_; }
    bool key_line_shown() const { return key_line_shown_; }

    // The operations of the screen service. The ones that can be refused
    // return false and leave everything unchanged.
    void new_line();
    void write_char(std::uint8_t code);
    void print_line(std::string_view text);
    void clear_screen();
    bool set_color(int foreground, int background);
    bool locate(int row, int column);

    // Characters as the line editor shows them: every code as its glyph,
    // control codes included, with the run-on at the right edge.
    void put_glyph(std::uint8_t code);
    // Plain console output, as the failure report uses it: a carriage return
    // goes to column 1, a line feed one row down, a bell rings.
    void put_teletype(std::uint8_t code);
    // Moves the cursor without any check, for the line editor.
    void place_cursor(int row, int column);

    void set_key_line_shown(bool shown);  // flips the flag and redraws the row
    void draw_status_row_blank();

    void ring_bell() { ++bells_; }
    int take_bells();

    // The cursor mark: hidden from the first screen operation on, shown by
    // the answer input while it waits and by every end.
    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void show_cursor(CursorShape shape);
    void hide_cursor() { cursor_visible_ = false; }

    // Counts the clears, so that the renderer knows when to assume nothing.
    std::uint64_t clear_count() const { return clear_count_; }

    // Every cell written since the last take_damage(), written again with
    // the same contents included: the renderer compares only these.
    // A scroll carries the damage of the rows it moves with them.
    const RowDamage& damage(int row) const { return damage_[static_cast<std::size_t>(row - 1)]; }
    // How often the scroll area moved up since the last take_damage().
    int scrolls() const { return scrolls_; }
    void take_damage();

private:
    std::size_t offset(int row, int column) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column - 1);
    }
    void put(int row, int column, Cell cell);
    void mark(int row, int first, int last);
    void scroll_up();
    void blank_row(int row);
    void draw_key_line();
    void cursor_right();
    void cursor_left();
    void tab();

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    std::vector<RowDamage> damage_;
    int scrolls_ = 0;
    int cursor_row_ = 1;
    int cursor_column_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    std::uint8_t attribute_ = 0x07;
    bool key_line_shown_ = false;
    bool cursor_visible_ = true;
    CursorShape cursor_shape_ = CursorShape::start;
    int bells_ = 0;
    std::uint64_t clear_count_ = 0;
};

// The byte form of screen text, used when standard output is not a terminal:
// characters go out as bytes, a carriage return or line feed as CR LF, NUL is
// left out, and the fit rule counts the columns written since the last line end.
class ByteText {
public:
    explicit ByteText(int width = Screen::kStandardColumns) : width_(width) {}

    void write_char(std::uint8_t code, std::string& out);
    // As write_char for each character, with runs of plain ones appended whole.
    void write_text(std::string_view text, std::string& out);
    void new_line(std::string& out);
    void print_line(std::string_view text, std::string& out);
    // Text that went out as it is, past the screen's rules: only the column moves.
    void note_plain(std::string_view text);
    int column() const { return column_; }

private:
    int width_;
    int column_ = 1;
};

}  // namespace ktrl
