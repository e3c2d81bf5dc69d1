#include "core/renderer.h"

#include <algorithm>
#include <array>
#include <map>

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
std::string from_line_start(std::string_view start, int column) {
    std::string seq(start);
    if (column > 1) seq += cursor_horizontal(column - 1, 'C');
    return seq;
}

std::string_view shape_sequence(CursorShape shape, bool linux_console) {
    if (linux_console) {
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

Renderer::Renderer(int terminal_rows, int terminal_columns, TerminalTraits traits)
    : terminal_rows_(terminal_rows), terminal_columns_(terminal_columns), traits_(traits) {}

Cell& Renderer::shown(int row, int column) {
    return shown_[static_cast<std::size_t>((row - 1) * model_columns_ + (column - 1))];
}

const Cell& Renderer::shown(int row, int column) const {
    return shown_[static_cast<std::size_t>((row - 1) * model_columns_ + (column - 1))];
}

void Renderer::forget() {
    shown_known_ = false;
    pen_known_ = false;
    place_known_ = false;
}

void Renderer::forget_rows(int first, int last) {
    for (int row = std::max(first, 1); row <= std::min(last, model_rows_); ++row)
        row_unknown_[static_cast<std::size_t>(row - 1)] = true;
    pen_known_ = false;
    place_known_ = false;
}

void Renderer::resize(int terminal_rows, int terminal_columns) {
    terminal_rows_ = terminal_rows;
    terminal_columns_ = terminal_columns;
    forget();
}

void Renderer::sync_size(const Screen& wanted) {
    if (wanted.rows() == model_rows_ && wanted.columns() == model_columns_) return;
    model_rows_ = wanted.rows();
    model_columns_ = wanted.columns();
    shown_.assign(static_cast<std::size_t>(model_rows_ * model_columns_), Cell{});
    row_unknown_.assign(static_cast<std::size_t>(model_rows_), false);
    shown_known_ = false;
}

std::string Renderer::frame(Screen& wanted) {
    sync_size(wanted);
    std::string out;
    if (!wanted.cursor_visible() && cursor_visible_) {
        out += "\x1b[?25l";  // hide the cursor
        cursor_visible_ = false;
    }
    if (!shown_known_ || wanted.clear_count() != clears_seen_) repaint_from_erase(wanted, out);
    const int rows = std::min(model_rows_, terminal_rows_);
    const int columns = std::min(model_columns_, terminal_columns_);
    for (int row = 1; row <= rows; ++row) {
        const bool unknown = row_unknown_[static_cast<std::size_t>(row - 1)];
        for (int column = 1; column <= columns; ++column)
            if (unknown || shown(row, column) != wanted.cell(row, column)) draw_cell(wanted, row, column, out);
    }
    std::fill(row_unknown_.begin(), row_unknown_.end(), false);
    out.append(static_cast<std::size_t>(wanted.take_bells()), '\a');
    if (wanted.cursor_visible()) place_visible_cursor(wanted, out);
    return out;
}

std::string Renderer::hand_back() {
    std::string out;
    if (pen_known_) out += "\x1b[0m";
    pen_known_ = false;
    if (shape_ != CursorShape::start) out += shape_sequence(CursorShape::start, traits_.linux_console);
    shape_ = CursorShape::start;
    if (!cursor_visible_) out += "\x1b[?25h";
    cursor_visible_ = true;
    return out;
}

void Renderer::repaint_from_erase(const Screen& wanted, std::string& out) {
    // Erase in the attribute most blanks have, so that only the rest is drawn.
    std::map<std::uint8_t, int> blanks;
    for (int row = 1; row <= model_rows_; ++row)
        for (int column = 1; column <= model_columns_; ++column)
            if (wanted.cell(row, column).code == ' ') ++blanks[wanted.cell(row, column).attr];
    std::uint8_t erase_attr = 0x07;
    int most = -1;
    for (const auto& [attr, count] : blanks)
        if (count > most) { most = count; erase_attr = attr; }
    set_pen(erase_attr, out);
    out += "\x1b[H\x1b[2J";  // home, erase the whole screen in the pen's background
    std::fill(shown_.begin(), shown_.end(), Cell{' ', erase_attr});
    std::fill(row_unknown_.begin(), row_unknown_.end(), false);
    row_ = 1;
    column_ = 1;
    place_known_ = true;
    wrap_pending_ = false;
    shown_known_ = true;
    clears_seen_ = wanted.clear_count();
}

void Renderer::draw_cell(const Screen& wanted, int row, int column, std::string& out) {
    const Cell want = wanted.cell(row, column);
    if (place_known_ && wrap_pending_ && row == row_ + 1 && column == 1 && row_ < terminal_rows_) {
        row_ = row;  // the terminal's own wrap takes the cursor there as it writes
        column_ = 1;
        wrap_pending_ = false;
    } else {
        move_to(wanted, row, column, out);
    }
    set_pen(want.attr, out);
    put_code(want.code, out);
    shown(row, column) = want;
    if (column_ == terminal_columns_) {
        wrap_pending_ = true;
    } else {
        ++column_;
    }
}

bool Renderer::gap_is_cheaper(const Screen& wanted, int column, std::string& gap) const {
    // Re-sending unchanged cells in the current pen can cost less than a move.
    for (int c = column_; c < column; ++c) {
        const Cell& cell = wanted.cell(row_, c);
        if (cell.attr != pen_ || shown(row_, c) != cell) return false;
        put_code(cell.code, gap);
    }
    return true;
}

void Renderer::move_to(const Screen& wanted, int row, int column, std::string& out) {
    if (place_known_ && !wrap_pending_ && row == row_ && column == column_) return;
    std::string best = cursor_position(row, column);
    const auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (place_known_ && !wrap_pending_ && row == row_) {
        if (column > column_) {
            consider(cursor_horizontal(column - column_, 'C'));
            std::string gap;
            if (pen_known_ && column_ <= model_columns_ && gap_is_cheaper(wanted, column, gap)) consider(gap);
        } else {
            consider(cursor_horizontal(column_ - column, 'D'));
            consider(from_line_start("\r", column));
        }
    }
    if (place_known_ && row == row_ + 1 && row_ < terminal_rows_)
        consider(from_line_start("\r\n", column));
    out += best;
    row_ = row;
    column_ = column;
    place_known_ = true;
    wrap_pending_ = false;
}

void Renderer::set_pen(std::uint8_t attr, std::string& out) {
    if (pen_known_ && attr == pen_) return;
    std::string params;
    if (!pen_known_) {
        params = "0";
        append_parameter(params, sgr_foreground(attr));
        append_parameter(params, sgr_background(attr));
        if (blinks(attr)) append_parameter(params, 5);
    } else {
        if (sgr_foreground(attr) != sgr_foreground(pen_)) append_parameter(params, sgr_foreground(attr));
        if (sgr_background(attr) != sgr_background(pen_)) append_parameter(params, sgr_background(attr));
        if (blinks(attr) != blinks(pen_)) append_parameter(params, blinks(attr) ? 5 : 25);
    }
    out += "\x1b[" + params + "m";
    pen_ = attr;
    pen_known_ = true;
}

void Renderer::put_code(std::uint8_t code, std::string& out) const {
    if (traits_.utf8) {
        append_utf8(cp437_to_unicode(code), out);
    } else if (code < 0x20 || code == 0x7F) {
        // A terminal that speaks the code page itself still acts on control
        // bytes, which would move its cursor: show them as a placeholder.
        out += code == 0 ? ' ' : '?';
    } else {
        out += static_cast<char>(code);
    }
}

void Renderer::place_visible_cursor(const Screen& wanted, std::string& out) {
    const int row = std::min(wanted.cursor_row(), terminal_rows_);
    const int column = std::min({wanted.cursor_column(), model_columns_, terminal_columns_});
    move_to(wanted, row, column, out);
    if (wanted.cursor_shape() != shape_) {
        out += shape_sequence(wanted.cursor_shape(), traits_.linux_console);
        shape_ = wanted.cursor_shape();
    }
    if (!cursor_visible_) {
        out += "\x1b[?25h";  // show the cursor
        cursor_visible_ = true;
    }
}

}  // namespace ktrl
