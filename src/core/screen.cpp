#include "core/screen.h"

#include <algorithm>

namespace ktrl {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr int kKeyFieldWidth = 8;
constexpr int kKeyCount = 10;

// The codes write_char acts on instead of drawing. The list has to match the switch there: a code
// named only here would fall to its default and do nothing. print_line also uses it to decide
// whether a text can be copied straight into the cells.
bool is_screen_control(std::uint8_t code) {
    switch (code) {
        case kBell:
        case kTab:
        case kLineFeed:
        case kHome:
        case kFormFeed:
        case kCarriageReturn:
        case kCursorRight:
        case kCursorLeft:
        case kCursorUp:
        case kCursorDown: return true;
        default: return false;
    }
}

}  // namespace

// The cells start as blanks in attribute 0x07 and no row has damage, so a new screen reports
// nothing as written.
Screen::Screen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
      damage_(static_cast<std::size_t>(rows)) {}

Screen Screen::sized_for_terminal(int terminal_rows) {
    const int rows = terminal_rows >= 50 ? 50 : terminal_rows >= 43 ? 43 : 25;
    return Screen(rows, kStandardColumns);
}

// Keeps one range per row, so writes at columns 3 and 10 give 3 to 10, with the untouched cells
// between them included.
void Screen::mark(int row, int first, int last) {
    RowDamage& damage = damage_[static_cast<std::size_t>(row - 1)];
    damage.first = std::min(damage.first, first);
    damage.last = std::max(damage.last, last);
}

void Screen::put(int row, int column, Cell cell) {
    cells_[offset(row, column)] = cell;
    mark(row, column, column);
}

// Damage and scroll count are cleared together because the damage is stored at the rows' places
// after those scrolls; clearing one alone would leave the two describing different spans of time.
void Screen::take_damage() {
    std::fill(damage_.begin(), damage_.end(), RowDamage{});
    scrolls_ = 0;
}

std::string Screen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += static_cast<char>(cell(row, column).code);
    return text;
}

void Screen::blank_row(int row) {
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(offset(row, 1)), columns_, Cell{' ', attribute_});
    mark(row, 1, columns_);
}

// With 25 rows, rows 2 to 24 move onto 1 to 23, row 24 becomes blank in the current attribute, and
// row 25 is untouched. The damage moves the same way, so a cell written before the scroll is still
// marked where it now stands.
void Screen::scroll_up() {
    const auto width = static_cast<std::ptrdiff_t>(columns_);
    std::copy(cells_.begin() + width, cells_.begin() + (scroll_bottom() * width), cells_.begin());
    std::copy(damage_.begin() + 1, damage_.begin() + scroll_bottom(), damage_.begin());
    damage_[static_cast<std::size_t>(scroll_bottom() - 1)] = RowDamage{};
    blank_row(scroll_bottom());
    ++scrolls_;
}

void Screen::new_line() {
    cursor_visible_ = false;
    cursor_column_ = 1;
    // From the foot of the scroll area, or from the status row, the area scrolls and the cursor
    // lands on the row above the status row.
    if (cursor_row_ < scroll_bottom()) {
        ++cursor_row_;
        return;
    }
    scroll_up();
    cursor_row_ = scroll_bottom();
}

void Screen::put_glyph(std::uint8_t code) {
    cursor_visible_ = false;
    // The wrap waits for the next glyph: after column 80 is filled the cursor stands at 81, so
    // filling the last row does not scroll by itself.
    if (cursor_column_ > columns_) new_line();
    put(cursor_row_, cursor_column_, Cell{code, attribute_});
    ++cursor_column_;
}

void Screen::tab() {
    // A tab overwrites with blanks and writes at least one: from column 1 it fills 1 to 8 and
    // stops at 9, and from 9 it goes on to 17.
    do {
        put_glyph(' ');
    } while ((cursor_column_ - 1) % kTabWidth != 0);
}

// Unlike a glyph, this never scrolls: at the right edge of the last scrolling row, or of the
// status row, the cursor stays put.
void Screen::cursor_right() {
    if (cursor_column_ < columns_) {
        ++cursor_column_;
    } else if (cursor_row_ < scroll_bottom()) {
        ++cursor_row_;
        cursor_column_ = 1;
    }
}

void Screen::cursor_left() {
    if (cursor_column_ > 1) {
        --cursor_column_;
    } else if (cursor_row_ > 1 && cursor_row_ < status_row()) {
        --cursor_row_;
        cursor_column_ = columns_;
    }
}

void Screen::write_char(std::uint8_t code) {
    cursor_visible_ = false;
    if (!is_screen_control(code)) {
        put_glyph(code);
        return;
    }
    switch (code) {
        case kBell: ring_bell(); break;
        case kTab: tab(); break;
        case kLineFeed:
        // Either code is a whole line end here, so a carriage return followed by a line feed moves
        // down two rows.
        case kCarriageReturn: new_line(); break;
        case kHome:
            cursor_row_ = 1;
            cursor_column_ = 1;
            break;
        case kFormFeed: clear_screen(); break;
        case kCursorRight: cursor_right(); break;
        case kCursorLeft: cursor_left(); break;
        case kCursorUp:
            if (cursor_row_ > 1 && cursor_row_ < status_row()) --cursor_row_;
            break;
        case kCursorDown:
            if (cursor_row_ < scroll_bottom()) ++cursor_row_;
            break;
        default: break;
    }
}

void Screen::print_line(std::string_view text) {
    cursor_visible_ = false;
    const auto room = static_cast<std::size_t>(columns_ + 1 - cursor_column_);
    // A text that does not fit in the rest of a started row begins on a fresh one: at column 71
    // there is room for 10, so 11 characters move down. The room is measured again below because
    // the column may have changed.
    if (cursor_column_ > 1 && text.size() > room) new_line();
    const bool fits = text.size() <= static_cast<std::size_t>(columns_ + 1 - cursor_column_);
    if (fits && std::none_of(text.begin(), text.end(),
                             [](char c) { return is_screen_control(static_cast<std::uint8_t>(c)); })) {
        // An empty text would give a range ending before it starts, which could still stretch
        // damage already recorded for the row.
        if (!text.empty()) mark(cursor_row_, cursor_column_, cursor_column_ + static_cast<int>(text.size()) - 1);
        auto cell = cells_.begin() + static_cast<std::ptrdiff_t>(offset(cursor_row_, cursor_column_));
        for (char c : text) *cell++ = Cell{static_cast<std::uint8_t>(c), attribute_};
        cursor_column_ += static_cast<int>(text.size());
    } else {
        // Texts wider than a row, or with control codes, go one character at a time so that wraps,
        // scrolls and cursor moves happen in order.
        for (char c : text) write_char(static_cast<std::uint8_t>(c));
    }
    new_line();
}

void Screen::clear_screen() {
    cursor_visible_ = false;
    std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
    for (int row = 1; row <= rows_; ++row) mark(row, 1, columns_);
    // The fill covers the status row too, so the key line is drawn again, now in the current
    // attribute.
    if (key_line_shown_) draw_key_line();
    cursor_row_ = 1;
    cursor_column_ = 1;
    ++clear_count_;
}

bool Screen::set_color(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) return false;
    foreground_ = foreground;
    background_ = background;
    // Foreground 20 on background 9 gives 0x94: 4 in the low bits, 9 modulo 8 in the middle, and
    // the blink bit. The numbers themselves are kept unreduced.
    attribute_ = attribute_of(foreground, background);
    return true;
}

bool Screen::locate(int row, int column) {
    // The status row can be reached only while the key line is hidden.
    const int last_row = key_line_shown_ ? scroll_bottom() : status_row();
    if (row < 1 || row > last_row || column < 1 || column > columns_) return false;
    cursor_visible_ = false;
    cursor_row_ = row;
    cursor_column_ = column;
    return true;
}

void Screen::put_teletype(std::uint8_t code) {
    cursor_visible_ = false;
    switch (code) {
        case kBell: ring_bell(); return;
        case kCarriageReturn: cursor_column_ = 1; return;
        case kLineFeed: {
            const int column = cursor_column_;
            new_line();
            // new_line() sets column 1, so the column is put back; a wrap still pending stays
            // pending.
            cursor_column_ = column;
            return;
        }
        default: put_glyph(code); return;
    }
}

// The caller must keep the row within the screen and the column at most one past the right edge,
// since later writes compute cell offsets from them unchecked.
void Screen::place_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
}

void Screen::draw_status_row_blank() { blank_row(status_row()); }

void Screen::draw_key_line() {
    blank_row(status_row());
    for (int key = 1; key <= kKeyCount; ++key) {
        const int column = 1 + (key - 1) * kKeyFieldWidth;
        // Only whole fields are drawn: 80 columns hold all ten, the last at 73 to 80, while 40
        // would hold five.
        if (column + kKeyFieldWidth - 1 > columns_) break;
        const std::string number = std::to_string(key);
        for (std::size_t i = 0; i < number.size(); ++i)
            put(status_row(), column + static_cast<int>(i), Cell{static_cast<std::uint8_t>(number[i]), attribute_});
    }
}

void Screen::set_key_line_shown(bool shown) {
    key_line_shown_ = shown;
    if (shown) {
        draw_key_line();
    } else {
        draw_status_row_blank();
    }
}

int Screen::take_bells() {
    const int bells = bells_;
    bells_ = 0;
    return bells;
}

void Screen::show_cursor(CursorShape shape) {
    cursor_visible_ = true;
    cursor_shape_ = shape;
}

void ByteText::new_line(std::string& out) {
    out += "\r\n";
    column_ = 1;
}

void ByteText::write_char(std::uint8_t code, std::string& out) {
    switch (code) {
        case 0: return;
        case kLineFeed:
        case kCarriageReturn: new_line(out); return;
        case kTab:
            out += '\t';
            column_ += Screen::kTabWidth - (column_ - 1) % Screen::kTabWidth;
            return;
        case kHome:
        case kFormFeed:
            out += static_cast<char>(code);
            column_ = 1;
            return;
        default:
            out += static_cast<char>(code);
            ++column_;
            return;
    }
}

void ByteText::write_text(std::string_view text, std::string& out) {
    // Codes 0 and 9 to 13 act; every other byte goes out as it is and moves
    // the column by one.
    const auto acts = [](char c) { return c == 0 || (c >= kTab && c <= kCarriageReturn); };
    while (!text.empty()) {
        const auto plain = static_cast<std::size_t>(std::find_if(text.begin(), text.end(), acts) - text.begin());
        out.append(text.data(), plain);
        column_ += static_cast<int>(plain);
        if (plain == text.size()) return;
        write_char(static_cast<std::uint8_t>(text[plain]), out);
        text.remove_prefix(plain + 1);
    }
}

void ByteText::note_plain(std::string_view text) {
    for (char c : text) column_ = (c == '\r' || c == '\n') ? 1 : column_ + 1;
}

void ByteText::print_line(std::string_view text, std::string& out) {
    // At column 75 of 80 there is room for 6, so a text of 7 starts a new line. A text wider than
    // the line goes out unbroken, since nothing here wraps.
    if (column_ > 1 && text.size() > static_cast<std::size_t>(width_ + 1 - column_)) new_line(out);
    write_text(text, out);
    new_line(out);
}

}  // namespace ktrl
