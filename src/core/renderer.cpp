#include "core/renderer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/cp437.h"

namespace ktrl {

namespace {

// PC colours run blue, green, cyan, red...; SGR colours run red, green, yellow, blue...
constexpr std::array<int, 8> kSgrOfPc{0, 4, 2, 6, 1, 5, 3, 7};

int sgr_foreground(std::uint8_t attr) {
    const int pc = attr & 0x0F;
    // Bright colours by 90-97: bold shows bright only where the terminal's
    // "bold is bright" setting is on.
    return pc < 8 ? 30 + kSgrOfPc[static_cast<std::size_t>(pc)] : 90 + kSgrOfPc[static_cast<std::size_t>(pc - 8)];
}

int sgr_background(std::uint8_t attr) { return 40 + kSgrOfPc[static_cast<std::size_t>((attr >> 4) & 0x07)]; }

// The standard palette of PC colour text modes, for terminals that take
// colours by value.
constexpr std::array<std::uint32_t, 16> kPcPalette{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void append_direct(std::string& params, int selector, int pc_colour) {
    const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(pc_colour)];
    for (const int value : {selector, 2, static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                            static_cast<int>(rgb & 0xFF)}) {
        if (!params.empty()) params += ';';
        params += std::to_string(value);
    }
}

bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

void append_parameter(std::string& params, int value) {
    if (!params.empty()) params += ';';
    params += std::to_string(value);
}

std::string cursor_position(int row, int column) {
    std::string seq = "\x1b[";
    if (row > 1) seq += std::to_string(row);
    if (column > 1) {
        seq += ';';
        seq += std::to_string(column);
    }
    seq += 'H';
    return seq;
}

std::string cursor_horizontal(int count, char final) {
    std::string seq = "\x1b[";
    if (count > 1) seq += std::to_string(count);
    seq += final;
    return seq;
}

// A line start, then a move right to `column` when it is not the first.
// The shorter of two ways of moving, the first on a tie; an empty one is none.
std::string shorter(std::string first, std::string second) {
    if (second.empty() || (!first.empty() && second.size() >= first.size())) return first;
    return second;
}

std::string from_line_start(std::string_view start, int column) {
    std::string seq(start);
    if (column > 1) seq += cursor_horizontal(column - 1, 'C');
    return seq;
}

std::string_view shape_sequence(CursorShape shape, CursorShapes shapes) {
    if (shapes == CursorShapes::none) return {};
    if (shapes == CursorShapes::linux_console) {
        switch (shape) {
            case CursorShape::underline: return "\x1b[?2c";
            case CursorShape::half_block: return "\x1b[?4c";
            case CursorShape::start: return "\x1b[?0c";
        }
    }
    switch (shape) {
        case CursorShape::underline: return "\x1b[3 q";   // blinking underline
        case CursorShape::half_block: return "\x1b[1 q";  // blinking block: no half block exists
        case CursorShape::start: return "\x1b[0 q";       // the terminal's own default
    }
    return {};
}

}  // namespace

Renderer::Renderer(int terminal_rows, int terminal_columns, TerminalCapabilities capabilities)
    : terminal_rows_(terminal_rows), terminal_columns_(terminal_columns), caps_(std::move(capabilities)) {
    if (caps_.attributes) hand_back_bytes_ = caps_.attributes_off;  // the terminal's own pen
    // Where the entry's reset ends in the plain SGR reset (xterm's is ESC ( B
    // CSI m), what comes before it is sent, and the plain reset goes out with
    // the colours as one SGR; any other reset goes whole, then the colours.
    const std::string& reset = caps_.attributes_off;
    for (const char* plain : {"\x1b[0m", "\x1b[m"}) {
        const std::size_t length = std::char_traits<char>::length(plain);
        if (!plain_reset_ && reset.size() >= length && reset.compare(reset.size() - length, length, plain) == 0) {
            plain_reset_ = true;
            reset_prefix_ = reset.substr(0, reset.size() - length);
        }
    }
    if (!plain_reset_) reset_prefix_ = reset;
    hand_back_bytes_ += shape_sequence(CursorShape::start, caps_.shapes);
    if (caps_.cursor_visibility) hand_back_bytes_ += caps_.cursor_on;
    hand_back_bytes_ += caps_.keypad_off;
}

// Where a model row shows on the terminal, 0 where it does not.
int Renderer::shown_row(int model_row) const {
    if (terminal_rows_ >= model_rows_ || model_row < terminal_rows_) return model_row;
    return model_row == last_row_shows_ ? terminal_rows_ : 0;
}

int Renderer::model_row(int terminal_row) const {
    if (terminal_rows_ >= model_rows_ || terminal_row < terminal_rows_) return terminal_row;
    return last_row_shows_;
}

// On a terminal shorter than the model (80 by 24), its last row shows the
// key line while that is on, and otherwise the row above it, where an
// answer may be typed: nothing is typed blind. True when the row it shows
// has changed, and is to be drawn whole.
bool Renderer::follow_key_line(const Screen& wanted) {
    if (terminal_rows_ >= model_rows_) return false;
    const int shows = wanted.key_line_shown() ? model_rows_ : terminal_rows_;
    if (shows == last_row_shows_) return false;
    last_row_shows_ = shows;
    const auto first = static_cast<std::ptrdiff_t>(index(shows, 1));
    std::fill(known_.begin() + first, known_.begin() + first + model_columns_, 0);
    return true;
}

void Renderer::forget() {
    shown_known_ = false;
    pen_known_ = false;
    place_known_ = false;
    keypad_sent_ = false;  // a stop gave the terminal back, keypad mode too
    cursor_mark_known_ = false;
    alternate_set_ = false;
}

void Renderer::forget_cells() {
    std::fill(known_.begin(), known_.end(), 0);
    pen_known_ = false;
    place_known_ = false;
}

void Renderer::resize(int terminal_rows, int terminal_columns) {
    terminal_rows_ = terminal_rows;
    terminal_columns_ = terminal_columns;
    last_row_shows_ = 0;
    forget();
}

void Renderer::sync_size(const Screen& wanted) {
    if (wanted.rows() == model_rows_ && wanted.columns() == model_columns_) return;
    model_rows_ = wanted.rows();
    model_columns_ = wanted.columns();
    shown_.assign(static_cast<std::size_t>(model_rows_) * static_cast<std::size_t>(model_columns_), Cell{});
    known_.assign(shown_.size(), 0);
    shown_known_ = false;
}

std::string Renderer::frame(Screen& wanted) {
    sync_size(wanted);
    std::string out;
    if (!wanted.cursor_visible() && (cursor_visible_ || !cursor_mark_known_) && caps_.cursor_visibility) {
        out += caps_.cursor_off;
        cursor_visible_ = false;
        cursor_mark_known_ = true;
    }
    const bool last_row_moved = follow_key_line(wanted);
    const bool whole = !shown_known_ || wanted.clear_count() != clears_seen_;
    if (whole) {
        repaint_from_erase(wanted, out);
    } else if (wanted.scrolls() > 0) {
        follow_scrolls(wanted, out);
    }
    const int rows = std::min(model_rows_, terminal_rows_);
    const int columns = std::min(model_columns_, terminal_columns_);
    const bool after_plain_erase = whole && erase_gives(erased_.attr);
    for (int terminal_row = 1; terminal_row <= rows; ++terminal_row) {
        const int row = model_row(terminal_row);
        if (after_plain_erase) {
            draw_after_erase(wanted, row, columns, out);
        } else if (whole || (last_row_moved && terminal_row == terminal_rows_)) {
            draw_changes(wanted, row, 1, columns, out);
        } else if (const RowDamage& damage = wanted.damage(row); damage.any()) {
            draw_changes(wanted, row, damage.first, std::min(damage.last, columns), out);
        }
    }
    wanted.take_damage();
    leave_alternate_set(out);  // whatever writes to the terminal next gets its own set
    out.append(static_cast<std::size_t>(wanted.take_bells()), '\a');
    if (wanted.cursor_visible()) place_visible_cursor(wanted, out);
    // The keys send what the entry says they do from the first frame that
    // draws anything: a flush with nothing to draw after the terminal was
    // given back leaves it given back.
    if (!keypad_sent_ && !out.empty()) {
        out.insert(0, caps_.keypad_on);
        keypad_sent_ = true;
    }
    return out;
}

std::string Renderer::hand_back() {
    pen_known_ = false;
    keypad_sent_ = false;  // taken again with the next frame
    shape_ = CursorShape::start;
    cursor_visible_ = true;
    cursor_mark_known_ = true;
    return hand_back_bytes_;
}

std::string Renderer::frame_and_hand_back(Screen& wanted) {
    std::string out = frame(wanted);
    move_to_cursor(wanted, out);
    out += hand_back();
    return out;
}

void Renderer::repaint_from_erase(const Screen& wanted, std::string& out) {
    // Erase in the attribute most blanks have, of those an erase can give,
    // so that only the rest is drawn.
    std::array<int, 256> blanks{};
    const Cell* cells = &wanted.cell(1, 1);
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (cells[i].code == ' ') ++blanks[cells[i].attr];
    int erase_attr = 0x07;
    int most = 0;
    for (int attr = 0; attr < 256; ++attr) {
        if (blanks[static_cast<std::size_t>(attr)] > most && erase_gives(static_cast<std::uint8_t>(attr))) {
            most = blanks[static_cast<std::size_t>(attr)];
            erase_attr = attr;
        }
    }
    erased_ = Cell{' ', static_cast<std::uint8_t>(erase_attr)};
    set_pen(erased_.attr, out);
    out += caps_.clear;
    std::fill(shown_.begin(), shown_.end(), erased_);
    // Where an erase fills with the terminal's own background and not the
    // pen's, every cell is painted, blanks included.
    std::fill(known_.begin(), known_.end(), erase_gives(erased_.attr) ? 1 : 0);
    row_ = 1;
    column_ = 1;
    place_known_ = true;
    wrap_pending_ = false;
    shown_known_ = true;
    clears_seen_ = wanted.clear_count();
}

// The model's scroll area moved up: the terminal's does the same, so that
// what it shows there moves along, whoever wrote it, and only the rows the
// model wrote since need drawing. Where the terminal cannot show the whole
// area in place, the rows are compared instead.
void Renderer::follow_scrolls(const Screen& wanted, std::string& out) {
    const int bottom = wanted.scroll_bottom();
    const int count = std::min(wanted.scrolls(), bottom);
    if (caps_.scroll_region && terminal_rows_ >= model_rows_ && terminal_columns_ >= model_columns_) {
        scroll_terminal(bottom, count, out);
        return;
    }
    for (int row = 1; row <= bottom; ++row)
        if (shown_row(row) != 0) draw_changes(wanted, row, 1, std::min(model_columns_, terminal_columns_), out);
}

void Renderer::scroll_terminal(int bottom, int count, std::string& out) {
    out += "\x1b[1;" + std::to_string(bottom) + "r";
    out += cursor_position(bottom, 1);
    out.append(static_cast<std::size_t>(count), '\n');
    out += "\x1b[r";  // the cursor goes home
    place_known_ = false;
    wrap_pending_ = false;
    const auto width = static_cast<std::ptrdiff_t>(model_columns_);
    const auto moved = static_cast<std::ptrdiff_t>(count) * width;
    const auto area = static_cast<std::ptrdiff_t>(bottom) * width;
    std::copy(shown_.begin() + moved, shown_.begin() + area, shown_.begin());
    std::copy(known_.begin() + moved, known_.begin() + area, known_.begin());
    // The new rows are blank in the pen's background only where erases keep it.
    std::fill(known_.begin() + (area - moved), known_.begin() + area, 0);
}

// Just after an erase that left its blank in every cell, only the cells that
// differ from that blank need a look: on a first frame, about a quarter.
void Renderer::draw_after_erase(const Screen& wanted, int row, int last, std::string& out) {
    const Cell* cells = &wanted.cell(row, 1);
    for (int column = 1; column <= last; ++column) {
        if (cells[column - 1] == erased_) continue;
        if (shows(row, column, cells[column - 1])) continue;
        if (erase_rest_of_row(wanted, row, column, last, out)) return;
        draw_cell(wanted, row, column, out);
    }
}

void Renderer::draw_changes(const Screen& wanted, int row, int first, int last, std::string& out) {
    for (int column = first; column <= last; ++column) {
        if (shows(row, column, wanted.cell(row, column))) continue;
        if (erase_rest_of_row(wanted, row, column, last, out)) return;
        draw_cell(wanted, row, column, out);
    }
}

// Blanks from here to the end of the row as the terminal shows it go as one
// erase, where the terminal keeps the pen's background in it: those the
// model wrote (up to `written`), and beyond them only cells that already
// show such a blank, so that nothing another program left is erased.
bool Renderer::erase_rest_of_row(const Screen& wanted, int row, int column, int written, std::string& out) {
    constexpr int kShortestWorthIt = 4;
    const int end = std::min(model_columns_, terminal_columns_);
    if (!caps_.erase_line || end - column + 1 < kShortestWorthIt) return false;
    const Cell first = wanted.cell(row, column);
    if (first.code != ' ' || !erase_gives(first.attr)) return false;
    for (int c = column + 1; c <= end; ++c) {
        if (!looks_same(wanted.cell(row, c), first)) return false;
        if (c > written && !shows(row, c, first)) return false;
    }
    move_to(wanted, shown_row(row), column, out);
    set_pen(first.attr, out);
    out += "\x1b[K";
    for (int c = column; c <= end; ++c) {
        shown_[index(row, c)] = first;
        known_[index(row, c)] = 1;
    }
    return true;
}

void Renderer::draw_cell(const Screen& wanted, int row, int column, std::string& out) {
    const Cell want = wanted.cell(row, column);
    const int terminal_row = shown_row(row);
    if (caps_.last_cell_scrolls && terminal_row == terminal_rows_ && column == terminal_columns_) {
        shown_[index(row, column)] = want;  // what can be shown of it: nothing
        known_[index(row, column)] = 1;
        return;
    }
    if (caps_.pending_wrap && place_known_ && wrap_pending_ && terminal_row == row_ + 1 && column == 1 &&
        row_ < terminal_rows_) {
        row_ = terminal_row;  // the terminal's own wrap takes the cursor there as it writes
        column_ = 1;
        wrap_pending_ = false;
    } else {
        move_to(wanted, terminal_row, column, out);
    }
    set_pen(want.attr, out);
    put_code(want.code, out);
    shown_[index(row, column)] = want;
    known_[index(row, column)] = 1;
    if (column_ == terminal_columns_) {
        wrap_pending_ = true;
        // Where no wrap waits, the terminal has moved on, or stayed, as its
        // margins have it: the next move is addressed afresh.
        if (!caps_.pending_wrap) place_known_ = false;
    } else {
        ++column_;
    }
}

bool Renderer::gap_is_cheaper(const Screen& wanted, int column, std::string& gap) {
    // Re-sending unchanged cells in the current pen can cost less than a move;
    // a blank needs only the pen's background to be its own.
    const int row = model_row(row_);
    if (alternate_set_) return false;  // a plain glyph would first switch back
    for (int c = column_; c < column; ++c) {
        const Cell& cell = wanted.cell(row, c);
        if (!shows(row, c, cell) || !looks_same(cell, Cell{cell.code, pen_}) || in_alternate_set(cell.code))
            return false;
        put_code(cell.code, gap);  // a plain glyph, with the alternate set off: nothing switches
    }
    return true;
}

// To a row of the terminal, and a column.
void Renderer::move_to(const Screen& wanted, int row, int column, std::string& out) {
    if (place_known_ && !wrap_pending_ && row == row_ && column == column_) return;
    out += shortest_move(wanted, row, column);
    row_ = row;
    column_ = column;
    place_known_ = true;
    wrap_pending_ = false;
}

// The fewest bytes that bring the cursor there: the absolute address, or,
// from a known place, a way along its row or down to the next one.
std::string Renderer::shortest_move(const Screen& wanted, int row, int column) {
    std::string best = cursor_position(row, column);
    if (place_known_ && !wrap_pending_ && row == row_) best = shorter(std::move(best), move_along_row(wanted, column));
    if (place_known_ && row == row_ + 1 && row_ < terminal_rows_ && (column == 1 || caps_.right_many))
        best = shorter(std::move(best), from_line_start(caps_.line_feed_returns ? "\n" : "\r\n", column));
    return best;
}

// Along the cursor's row: a relative move where the entry has one, the cells
// in between sent again, or a carriage return and a move right. Empty where
// there is no such way.
std::string Renderer::move_along_row(const Screen& wanted, int column) {
    std::string best;
    const char final = column > column_ ? 'C' : 'D';
    const int count = column > column_ ? column - column_ : column_ - column;
    if (moves_horizontally(count, final)) best = cursor_horizontal(count, final);
    if (final == 'C') {
        std::string gap;
        if (pen_known_ && column_ <= model_columns_ && gap_is_cheaper(wanted, column, gap))
            best = shorter(std::move(best), std::move(gap));
    } else if (column == 1 || caps_.right_many) {
        best = shorter(std::move(best), from_line_start("\r", column));
    }
    return best;
}

bool Renderer::moves_horizontally(int count, char final) const {
    if (final == 'C') return count == 1 ? caps_.right_one : caps_.right_many;
    return count == 1 ? caps_.left_one : caps_.left_many;
}

// A pen change through the entry's own colour strings: after its reset
// where the pen is not known, then the colours that differ.
void Renderer::set_pen_with_entry_strings(std::uint8_t attr, std::string& out) {
    const bool fresh = !pen_known_;
    if (fresh) out += caps_.attributes_off;
    const auto foreground = static_cast<std::size_t>(attr & 0x0F);
    const auto background = static_cast<std::size_t>((attr >> 4) & 0x07);
    if (fresh || foreground != (pen_ & 0x0Fu)) out += caps_.foreground_strings[foreground];
    if (fresh || background != ((pen_ >> 4) & 0x07u)) out += caps_.background_strings[background];
    if (fresh ? blinks(attr) : blinks(attr) != blinks(pen_)) out += blinks(attr) ? "\x1b[5m" : "\x1b[25m";
    pen_ = attr;
    pen_known_ = true;
}

void Renderer::set_pen(std::uint8_t attr, std::string& out) {
    if (pen_known_ && attr == pen_) return;
    if (!caps_.attributes) {
        pen_ = attr;
        pen_known_ = true;
        return;
    }
    if (!caps_.foreground_strings.empty() && caps_.colours == ColourDepth::sixteen) {
        set_pen_with_entry_strings(attr, out);
        return;
    }
    std::string params;
    const bool colours = caps_.colours != ColourDepth::none;
    const bool direct = caps_.colours == ColourDepth::direct;
    const int foreground = attr & 0x0F;
    const int background = (attr >> 4) & 0x07;
    const bool fresh = !pen_known_;
    if (fresh) {
        out += reset_prefix_;
        if (plain_reset_) params.push_back('0');
    }
    if (colours && (fresh || foreground != (pen_ & 0x0F))) {
        if (direct) {
            append_direct(params, 38, foreground);
        } else {
            append_parameter(params, sgr_foreground(attr));
        }
    }
    if (colours && (fresh || background != ((pen_ >> 4) & 0x07))) {
        if (direct) {
            append_direct(params, 48, background);
        } else {
            append_parameter(params, sgr_background(attr));
        }
    }
    if (fresh ? blinks(attr) : blinks(attr) != blinks(pen_)) append_parameter(params, blinks(attr) ? 5 : 25);
    if (!params.empty()) out += "\x1b[" + params + "m";
    pen_ = attr;
    pen_known_ = true;
}

void Renderer::leave_alternate_set(std::string& out) {
    if (!alternate_set_) return;
    out += caps_.alternate_set_off;
    alternate_set_ = false;
}

void Renderer::put_code(std::uint8_t code, std::string& out) {
    switch (caps_.glyphs) {
        case GlyphForm::utf8: append_utf8(cp437_to_unicode(code), out); return;
        case GlyphForm::table:
            if (in_alternate_set(code)) {
                if (!alternate_set_) out += caps_.alternate_set_on;
                alternate_set_ = true;
            } else {
                leave_alternate_set(out);
            }
            if (code < caps_.glyph_table.size()) {
                out += caps_.glyph_table[code];
                return;
            }
            out += '?';
            return;
        case GlyphForm::code_page:
            // A terminal that speaks the code page itself still acts on
            // control bytes, which would move its cursor: show them as a
            // placeholder.
            if (code < 0x20 || code == 0x7F) {
                out += code == 0 ? ' ' : '?';
            } else {
                out += static_cast<char>(code);
            }
            return;
    }
}

// The cursor's place on the terminal; on a row the terminal cannot show, the
// row just above the last.
void Renderer::move_to_cursor(const Screen& wanted, std::string& out) {
    int row = shown_row(wanted.cursor_row());
    if (row == 0) row = std::max(terminal_rows_ - 1, 1);
    const int column = std::min({wanted.cursor_column(), model_columns_, terminal_columns_});
    move_to(wanted, row, column, out);
}

void Renderer::place_visible_cursor(const Screen& wanted, std::string& out) {
    move_to_cursor(wanted, out);
    if (wanted.cursor_shape() != shape_) {
        out += shape_sequence(wanted.cursor_shape(), caps_.shapes);
        shape_ = wanted.cursor_shape();
    }
    // A program before us may have left the cursor hidden.
    if ((!cursor_visible_ || !cursor_mark_known_) && caps_.cursor_visibility) {
        out += caps_.cursor_on;
        cursor_visible_ = true;
        cursor_mark_known_ = true;
    }
}

}  // namespace ktrl
