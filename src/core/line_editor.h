// The line editor of the answer input, in two halves: the edit itself as a
// pure state machine over the line, the edit position and the mode; and the
// view that shows the line on the screen model, running on from row to row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/key.h"
#include "core/screen.h"

namespace ktrl {

struct EditOutcome {
    static constexpr std::size_t kNothingChanged = std::string::npos;
    std::size_t changed_from = kNothingChanged;  // first character to draw again
    std::size_t old_length = 0;                  // cells the line covered before
    bool bell = false;
    bool finished = false;  // Enter
    bool broke = false;     // the break key
    bool toggle_key_line = false;
};

class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    EditOutcome apply(Key key);
    // Characters typed ahead, entered together: as many as the line has room
    // for, with one bell for the rest, so that a pasted or piped answer
    // keeps its start. Codes that KATREL.CFG cannot hold in a line (CR, LF,
    // and 26, which ends a file for DOS) are left out with the bell too.
    EditOutcome enter_group(std::string_view characters);

    const std::string& line() const { return line_; }
    std::size_t position() const { return position_; }
    bool insert_mode() const { return insert_mode_; }

private:
    EditOutcome enter(std::string_view characters);
    std::size_t room() const;
    EditOutcome remove_at(std::size_t index);
    void word_left();
    void word_right();

    std::string line_;
    std::size_t position_ = 0;
    bool insert_mode_ = false;
};

// Shows one entry on the screen, from where the cursor stood when it began.
class EntryView {
public:
    explicit EntryView(Screen& screen);

    void show(const EditOutcome& outcome, const LineEditor& editor);
    // Puts the cursor on the cell of `position`, scrolling when that cell
    // lies below the scroll area.
    void place_cursor(std::size_t position, std::size_t length);
    int scrolls() const { return scrolls_; }

private:
    struct Place {
        int row;
        int column;
    };
    Place place_of(std::size_t index);
    void put(std::size_t index, std::uint8_t code);

    Screen& screen_;
    int start_row_;
    int start_column_;
    int scrolls_ = 0;
};

}  // namespace ktrl
