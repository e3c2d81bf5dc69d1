#include "core/renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/cp437.h"

namespace ktrl {

namespace {

// The standard palette of PC colour text modes, for terminals that take
// colours by value.
constexpr std::array<std::uint32_t, 16> kPcPalette{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

// The entry's csr, in the ANSI form that it was found to have, from the
// first row to `bottom`.
std::string scroll_area(int bottom) { return "\x1b[1;" + std::to_string(bottom) + "r"; }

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

// The parameters of a plain SGR (CSI digits and semicolons m) that begins
// `text` at `at`; nothing where there is none.
std::optional<std::string_view> sgr_parameters(std::string_view text, std::size_t at) {
    if (text.compare(at, 2, "\x1b[") != 0) return std::nullopt;
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end == text.size() || text[end] != 'm') return std::nullopt;
    return text.substr(at + 2, end - at - 2);
}

// Where the plain SGR that ends `text` begins, if it ends in one.
std::optional<std::size_t> final_sgr(std::string_view text) {
    const std::size_t at = text.rfind("\x1b[");
    if (at == std::string_view::npos) return std::nullopt;
    const auto parameters = sgr_parameters(text, at);
    if (!parameters || at + 3 + parameters->size() != text.size()) return std::nullopt;
    return at;
}

// The strings of one pen change, appended so that an SGR that follows
// another goes out in it: CSI 0 m and CSI 37 m as CSI 0;37 m.
class PenStrings {
public:
    explicit PenStrings(std::string& out) : out_(out) {}
    void add(std::string_view text) {
        if (text.empty()) return;
        std::size_t taken = 0;
        const auto parameters = sgr_parameters(text, 0);
        if (parameters && merge_at_ && *merge_at_ + 1 == out_.size()) {
            out_.pop_back();                      // the m
            if (out_.back() == '[') out_ += '0';  // CSI m is CSI 0 m
            out_ += ';';
            out_ += parameters->empty() ? std::string_view("0") : *parameters;
            out_ += 'm';
            taken = 3 + parameters->size();
        }
        out_ += text.substr(taken);
        const auto last = final_sgr(text);
        merge_at_ = last ? std::optional<std::size_t>(out_.size() - 1) : std::nullopt;
    }

private:
    std::string& out_;
    std::optional<std::size_t> merge_at_;  // the final m of an SGR just added
};

std::string direct_colour(int selector, int pc_colour) {
    const std::uint32_t rgb = kPcPalette[static_cast<std::size_t>(pc_colour)];
    return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" +
           std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

// `step` `count` times, where that is shorter than `limit` bytes.
std::optional<std::string> repeated(const std::string& step, int count, std::size_t limit) {
    if (step.empty() || step.size() * static_cast<std::size_t>(count) >= limit) return std::nullopt;
    std::string steps;
    for (int i = 0; i < count; ++i) steps += step;
    return steps;
}

// Keeps the shorter of two ways of moving, the first on a tie.
void keep_shorter(std::optional<std::string>& best, std::optional<std::string> other) {
    if (other && (!best || other->size() < best->size())) best = std::move(other);
}

}  // namespace

Renderer::Renderer(int terminal_rows, int terminal_columns, TerminalCapabilities capabilities)
    : terminal_rows_(terminal_rows), terminal_columns_(terminal_columns), caps_(std::move(capabilities)) {
    lend_bytes_ += shape_sequence(CursorShape::start, caps_.shapes);
    if (caps_.cursor_visibility) lend_bytes_ += caps_.cursor_on;
    lend_bytes_ += caps_.keypad_off;
    if (caps_.attributes) hand_back_bytes_ = caps_.attributes_off;  // the terminal's own pen
    hand_back_bytes_ += lend_bytes_;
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
    for (int bells = wanted.take_bells(); bells > 0; --bells) out += caps_.alert;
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

void Renderer::note_handed_back() {
    pen_known_ = false;
    keypad_sent_ = false;  // taken again with the next frame
    shape_ = CursorShape::start;
    cursor_visible_ = true;
    cursor_mark_known_ = true;
}

std::string Renderer::hand_back() {
    note_handed_back();
    return hand_back_bytes_;
}

std::string Renderer::frame_and_hand_back(Screen& wanted) {
    std::string out = frame(wanted);
    move_to_cursor(wanted, out);
    out += hand_back();
    return out;
}

std::string Renderer::rows_down_from_anywhere(int count) const {
    if (count <= 0) return {};
    // nel starts the next row and scrolls; else cr, then ind for each row.
    const std::string& step = caps_.next_line.empty() ? caps_.index_down : caps_.next_line;
    std::string out = caps_.next_line.empty() ? caps_.to_line_start : std::string();
    if (step.empty()) return out;
    for (int i = 0; i < count; ++i) out += step;
    return out;
}

std::string Renderer::frame_and_lend(Screen& wanted) {
    std::string out = frame(wanted);
    move_to_cursor(wanted, out);
    set_pen(kPcStartPen, out);
    out += lend_bytes_;
    note_handed_back();
    return out;
}

namespace {

// Four cells alike, as they lie in memory one after another.
std::uint64_t four_of(Cell cell) {
    static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
    std::uint16_t one = 0;
    std::memcpy(&one, &cell, sizeof one);
    return one * 0x0001000100010001ULL;
}

// The four cells from `cells` on, as they lie in memory.
std::uint64_t four_at(const Cell* cells) {
    std::uint64_t four = 0;
    std::memcpy(&four, cells, sizeof four);
    return four;
}

// The first column from `column` on whose cell is not `blank`, else
// last + 1. Four cells are compared at a time: most of a first frame is
// the erase's blank.
int first_unlike(const Cell* cells, int column, int last, Cell blank) {
    const std::uint64_t four = four_of(blank);
    for (; column + 3 <= last; column += 4)
        if (four_at(cells + column - 1) != four) break;
    while (column <= last && cells[column - 1] == blank) ++column;
    return column;
}

// How many blanks the cells hold in each attribute. Runs of four alike
// count at once: most of a screen is the blank it was cleared to.
std::array<int, 256> blanks_by_attribute(const Cell* cells, std::size_t count) {
    std::array<int, 256> blanks{};
    Cell last{' ', 0x07};
    std::uint64_t four = four_of(last);
    std::size_t i = 0;
    while (i < count) {
        if (i + 4 <= count && four_at(cells + i) == four) {
            blanks[last.attr] += 4;
            i += 4;
            continue;
        }
        if (cells[i].code == ' ') {
            ++blanks[cells[i].attr];
            if (cells[i] != last) {
                last = cells[i];
                four = four_of(last);
            }
        }
        ++i;
    }
    return blanks;
}

}  // namespace

void Renderer::repaint_from_erase(const Screen& wanted, std::string& out) {
    // Erase in the attribute most blanks have, of those an erase can give,
    // so that only the rest is drawn.
    const std::array<int, 256> blanks = blanks_by_attribute(&wanted.cell(1, 1), shown_.size());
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
    if (caps_.scroll_region && !caps_.index_down.empty() && terminal_rows_ >= model_rows_ &&
        terminal_columns_ >= model_columns_) {
        scroll_terminal(bottom, count, out);
        return;
    }
    for (int row = 1; row <= bottom; ++row)
        if (shown_row(row) != 0) draw_changes(wanted, row, 1, std::min(model_columns_, terminal_columns_), out);
}

void Renderer::scroll_terminal(int bottom, int count, std::string& out) {
    out += scroll_area(bottom);
    out += cursor_position(bottom, 1);
    for (int i = 0; i < count; ++i) out += caps_.index_down;
    out += scroll_area(terminal_rows_);  // the whole screen again; the cursor goes home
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
        column = first_unlike(cells, column, last, erased_);
        if (column > last) return;
        if (shows(row, column, cells[column - 1])) continue;
        if (erase_rest_of_row(wanted, row, column, last, out)) return;
        draw_cell(wanted, row, column, out);
        column = draw_run_in_pen(cells, row, column + 1, last, out) - 1;
    }
}

// The glyphs that follow a drawn one in its pen, up to the first that is
// not: the cursor already stands at each. A blank ends the run, since it
// may start an erase, and so does the terminal's last column, where the
// cursor's wrap is worked out cell by cell. The column after the run.
int Renderer::draw_run_in_pen(const Cell* cells, int row, int column, int last, std::string& out) {
    const int run_end = std::min(last, terminal_columns_ - 1);
    for (; column <= run_end; ++column) {
        const Cell want = cells[column - 1];
        if (want.code == ' ' || want.attr != pen_ || shows(row, column, want)) break;  // the erase's blank too
        put_code(want.code, out);
        shown_[index(row, column)] = want;
        known_[index(row, column)] = 1;
        ++column_;
    }
    return column;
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
// from a known place, a way along its row, or one row down or up.
std::string Renderer::shortest_move(const Screen& wanted, int row, int column) {
    std::string best = cursor_position(row, column);
    if (!place_known_) return best;
    std::optional<std::string> other;
    if (!wrap_pending_ && row == row_) keep_shorter(other, move_along_row(wanted, column));
    if (row == row_ + 1 && row_ < terminal_rows_) {
        if (auto start = next_line_start()) keep_shorter(other, then_right(*start, column));
        if (!wrap_pending_ && down_keeps_column()) keep_shorter(other, then_along(caps_.down_one, column));
    }
    if (!wrap_pending_ && row == row_ - 1 && row_ > 1 && !caps_.up_one.empty())
        keep_shorter(other, then_along(caps_.up_one, column));
    if (other && other->size() < best.size()) return std::move(*other);
    return best;
}

// Along the cursor's row: a relative move where the entry has one, the cells
// in between sent again, or a carriage return and a move right. None where
// there is no such way.
std::optional<std::string> Renderer::move_along_row(const Screen& wanted, int column) {
    std::optional<std::string> best = relative_move(column_, column);
    if (column > column_) {
        std::string gap;
        if (pen_known_ && column_ <= model_columns_ && gap_is_cheaper(wanted, column, gap)) keep_shorter(best, gap);
    } else if (!caps_.to_line_start.empty()) {
        keep_shorter(best, then_right(caps_.to_line_start, column));
    }
    return best;
}

// From column `from` to `to` of a row by the entry's one-column steps or its
// parametrised move, whichever is shorter; none where it has neither.
std::optional<std::string> Renderer::relative_move(int from, int to) const {
    if (from == to) return std::string();
    const bool right = to > from;
    const int count = right ? to - from : from - to;
    const std::string& by = (right ? caps_.right_by : caps_.left_by).by(count);
    std::optional<std::string> best;
    if (!by.empty()) best = by;
    keep_shorter(best, repeated(right ? caps_.right_one : caps_.left_one, count, best ? best->size() : 16));
    return best;
}

// A move to column 1, then right to `column`.
std::optional<std::string> Renderer::then_right(const std::string& to_line_start, int column) const {
    auto right = relative_move(1, column);
    if (!right) return std::nullopt;
    return to_line_start + *right;
}

// A move that keeps the column, then along the new row to `column`.
std::optional<std::string> Renderer::then_along(const std::string& vertical, int column) const {
    auto along = relative_move(column_, column);
    if (!along) return std::nullopt;
    return vertical + *along;
}

// The shortest way to the next row's first column: the entry's nel, its cr
// and cud1 or ind, or, where the terminal's output processing adds the
// carriage return (ONLCR), a line feed that is its cud1 or ind alone.
std::optional<std::string> Renderer::next_line_start() const {
    std::optional<std::string> best;
    if (!caps_.next_line.empty()) best = caps_.next_line;
    for (const std::string* down : {&caps_.down_one, &caps_.index_down}) {
        if (down->empty()) continue;
        if (caps_.line_feed_returns && *down == "\n") keep_shorter(best, *down);
        if (!caps_.to_line_start.empty()) keep_shorter(best, caps_.to_line_start + *down);
    }
    return best;
}

// Whether the entry's cud1 goes down and nothing else: a line feed that the
// output processing turns into a new line does not.
bool Renderer::down_keeps_column() const {
    const std::string& down = caps_.down_one;
    return !down.empty() && down != caps_.next_line &&
           !(caps_.line_feed_returns && down.find('\n') != std::string::npos);
}

// The foreground's string: the entry's, or the PC's own colour by value.
std::string Renderer::foreground_string(std::uint8_t attr) const {
    if (caps_.colours == ColourDepth::direct) return direct_colour(38, attr & 0x0F);
    return caps_.colour_strings.foreground(attr & 0x0F);
}

std::string Renderer::background_string(std::uint8_t attr) const {
    if (caps_.colours == ColourDepth::direct) return direct_colour(48, (attr >> 4) & 0x07);
    return caps_.colour_strings.background((attr >> 4) & 0x07);
}

bool bright(std::uint8_t attr) { return (attr & 0x08) != 0; }

// A pen change in the entry's own strings: the colours that differ, or,
// where the pen is not known or loses what only the reset ends (blink, the
// bold of a bright colour), the reset and then all of it.
void Renderer::set_pen(std::uint8_t attr, std::string& out) {
    if (pen_known_ && attr == pen_) return;
    if (caps_.attributes) {
        const bool colours = caps_.colours != ColourDepth::none;
        const bool bright_by_bold = colours && !caps_.bright_with.empty();
        const bool fresh =
            !pen_known_ || (blinks(pen_) && !blinks(attr)) || (bright_by_bold && bright(pen_) && !bright(attr));
        PenStrings pen(out);
        if (fresh) pen.add(caps_.attributes_off);
        if (bright_by_bold && bright(attr) && (fresh || !bright(pen_))) pen.add(caps_.bright_with);
        if (colours) {
            const auto [foreground, background] = colours_to_send(attr, fresh);
            pen.add(foreground);
            pen.add(background);
        }
        if (blinks(attr) && (fresh || !blinks(pen_))) pen.add(caps_.blink_on);
    }
    pen_ = attr;
    pen_known_ = true;
}

// The colours of `attr` that the terminal does not show yet (all of them
// after a reset): foreground and background, each empty where it shows.
std::pair<std::string, std::string> Renderer::colours_to_send(std::uint8_t attr, bool after_reset) const {
    std::string foreground = foreground_string(attr);
    if (!after_reset && foreground == foreground_string(pen_)) foreground.clear();
    std::string background = background_string(attr);
    if (!after_reset && background == background_string(pen_)) background.clear();
    return {std::move(foreground), std::move(background)};
}

void Renderer::leave_alternate_set(std::string& out) {
    if (!alternate_set_) return;
    out += caps_.alternate_set_off;
    alternate_set_ = false;
}

void Renderer::put_code(std::uint8_t code, std::string& out) {
    switch (caps_.glyphs) {
        case GlyphForm::utf8:
            if (const std::string_view glyph = cp437_as_utf8(code); glyph.size() == 1) {
                out += glyph[0];  // most text is ASCII: a byte, without a call to copy it
            } else {
                out += glyph;
            }
            return;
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
