#include "core/line_editor.h"

#include <algorithm>
#include <cctype>

namespace ktrl {

namespace {

constexpr std::size_t kTabWidth = 8;

// The cast matters: isalnum takes no negative value other than EOF, and a plain char from 0x80 on
// may be negative.
bool is_separator(char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }

// What a line of KATREL.CFG can hold: not its own line end, and not 26,
// which ends a text file for DOS readers.
bool can_be_stored(char c) { return c != '\r' && c != '\n' && c != '\x1A'; }

}  // namespace

EditOutcome LineEditor::enter_group(std::string_view characters) {
    // What is typed is nearly always all storable: no copy then, also for
    // the rest of a long paste that finds the line full.
    if (std::all_of(characters.begin(), characters.end(), can_be_stored)) {
        const std::size_t fits = std::min(characters.size(), room());
        EditOutcome outcome = enter(characters.substr(0, fits));
        outcome.bell = fits != characters.size();
        return outcome;
    }
    std::string storable;
    std::copy_if(characters.begin(), characters.end(), std::back_inserter(storable), can_be_stored);
    storable.resize(std::min(storable.size(), room()));
    EditOutcome outcome = enter(storable);
    outcome.bell = storable.size() != characters.size();
    return outcome;
}

// Overwriting characters are always taken; only growth is limited.
std::size_t LineEditor::room() const { return insert_mode_ ? kMaxLength - line_.size() : kMaxLength - position_; }

// Characters that fit, all of them.
EditOutcome LineEditor::enter(std::string_view characters) {
    EditOutcome outcome;
    outcome.old_length = line_.size();
    if (characters.empty()) return outcome;
    if (insert_mode_) {
        line_.insert(position_, characters);
    } else {
        // Overwrites up to the end of the line and appends the rest: "xyz" entered at position 2
        // of "abc" replaces one character and gives "abxyz".
        line_.replace(position_, std::min(characters.size(), line_.size() - position_), characters);
    }
    outcome.changed_from = position_;
    position_ += characters.size();
    return outcome;
}

// Callers make sure that index lies inside the line. The old length is one more than the new,
// which lets the view blank the cell left over at the end.
EditOutcome LineEditor::remove_at(std::size_t index) {
    EditOutcome outcome;
    outcome.old_length = line_.size();
    line_.erase(index, 1);
    outcome.changed_from = index;
    return outcome;
}

// Skips separators first, then the word before them, and so stops on a word's first character:
// from the end of "ab, cd" to 4, then to 0.
void LineEditor::word_left() {
    while (position_ > 0 && is_separator(line_[position_ - 1])) --position_;
    while (position_ > 0 && !is_separator(line_[position_ - 1])) --position_;
}

void LineEditor::word_right() {
    while (position_ < line_.size() && !is_separator(line_[position_])) ++position_;
    while (position_ < line_.size() && is_separator(line_[position_])) ++position_;
}

EditOutcome LineEditor::apply(Key key) {
    EditOutcome outcome;
    outcome.old_length = line_.size();
    // Keys handled in this switch return at once, and of them only Insert touches the insert mode.
    switch (key.name) {
        case KeyName::character: {
            const char c = static_cast<char>(key.code);
            return enter_group(std::string_view(&c, 1));
        }
        case KeyName::tab: {
            // One key: its spaces go in whole or not at all.
            const std::string spaces(kTabWidth - position_ % kTabWidth, ' ');
            // At position 250 the next stop is 6 spaces away but only 5 characters fit, so nothing
            // is entered and the bell rings.
            if (spaces.size() <= room()) return enter(spaces);
            outcome.bell = true;
            return outcome;
        }
        case KeyName::backspace:
            if (line_.empty()) return outcome;
            // At the start of the line there is nothing to the left, so the first character goes,
            // as with Delete.
            if (position_ == 0) return remove_at(0);
            return remove_at(--position_);
        case KeyName::del:
            if (position_ == line_.size()) return outcome;
            return remove_at(position_);
        case KeyName::insert: insert_mode_ = !insert_mode_; return outcome;
        case KeyName::key_line: outcome.toggle_key_line = true; return outcome;
        case KeyName::bell: outcome.bell = true; return outcome;
        case KeyName::function:
        case KeyName::none: return outcome;
        default: break;
    }
    // Every other key switches insert mode off before it acts.
    insert_mode_ = false;
    switch (key.name) {
        case KeyName::enter:
            position_ = line_.size();
            outcome.finished = true;
            break;
        case KeyName::break_key:
            position_ = line_.size();
            outcome.broke = true;
            break;
        case KeyName::left:
            if (position_ > 0) --position_;
            break;
        case KeyName::right:
            if (position_ < line_.size()) {
                ++position_;
                break;
            }
            // At the end of the line, moving right appends a space; a full line rings the bell
            // instead.
            return enter_group(" ");
        case KeyName::home: position_ = 0; break;
        case KeyName::end: position_ = line_.size(); break;
        case KeyName::word_left: word_left(); break;
        case KeyName::word_right: word_right(); break;
        case KeyName::erase_to_end:
            line_.erase(position_);
            outcome.changed_from = position_;
            break;
        case KeyName::erase_line:
            line_.clear();
            position_ = 0;
            outcome.changed_from = 0;
            break;
        default:  // Ctrl-J: nothing more
            break;
    }
    return outcome;
}

EntryView::EntryView(Screen& screen) : screen_(screen) {
    if (screen_.cursor_column() > screen_.columns()) {
        // The prompt filled its row: the entry begins on the next one.
        screen_.new_line();
        screen_.put_glyph(' ');
        screen_.place_cursor(screen_.cursor_row(), 1);
    }
    start_row_ = screen_.cursor_row();
    start_column_ = screen_.cursor_column();
}

// Finding a cell can scroll the screen. With 80 columns and a start in column 71, index 10 gives
// offset 80: the next row, column 1.
EntryView::Place EntryView::place_of(std::size_t index) {
    const int width = screen_.columns();
    if (start_row_ == screen_.status_row()) {
        // An entry on the row below the scroll area cannot run on.
        return {start_row_, std::min(width, start_column_ + static_cast<int>(index))};
    }
    const int offset = start_column_ - 1 + static_cast<int>(index);
    Place place{start_row_ + offset / width, offset % width + 1};
    while (place.row > screen_.scroll_bottom()) {
        screen_.place_cursor(screen_.scroll_bottom(), 1);
        screen_.new_line();
        // The text moved up with the scroll, so the start row follows it, even to below 1 once the
        // entry's beginning has left the screen.
        --start_row_;
        --place.row;
        ++scrolls_;
    }
    return place;
}

void EntryView::put(std::size_t index, std::uint8_t code) {
    const Place place = place_of(index);
    // This cell has already scrolled off the top.
    if (place.row < 1) return;
    screen_.place_cursor(place.row, place.column);
    screen_.put_glyph(code);
}

void EntryView::show(const EditOutcome& outcome, const LineEditor& editor) {
    const std::string& line = editor.line();
    if (outcome.changed_from != EditOutcome::kNothingChanged) {
        for (std::size_t i = outcome.changed_from; i < line.size(); ++i) put(i, static_cast<std::uint8_t>(line[i]));
        // The line got shorter: blank the cells its old end still covers.
        for (std::size_t i = line.size(); i < outcome.old_length; ++i) put(i, ' ');
    }
    place_cursor(editor.position(), line.size());
}

void EntryView::place_cursor(std::size_t position, std::size_t length) {
    const Place place = place_of(position);
    if (position == length && place.column == 1 && position > 0) {
        // The cursor never waits past the right edge: it goes on to the
        // next row, where the end of the line shows as a space.
        put(position, ' ');
    }
    screen_.place_cursor(std::max(place.row, 1), place.column);
}

}  // namespace ktrl
