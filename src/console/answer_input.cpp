#include "console/answer_input.h"
#include "console/console.h"

#include <new>
#include <optional>

#include "core/line_editor.h"
#include "core/value_reader.h"
#include "linux/keyboard.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

constexpr std::size_t kGroupSize = 16;

void write_text(std::string_view text) {
    for (char c : text) write_char(static_cast<std::uint8_t>(c));
}

// Characters already waiting go in together, up to a group's size; any
// other key waiting ends the group and is taken next.
EditOutcome enter_typed(LineEditor& editor, Key first) {
    if (first.name != KeyName::character) return editor.apply(first);
    std::string group(1, static_cast<char>(first.code));
    while (group.size() < kGroupSize) {
        const auto next = keyboard().waiting_key();
        if (!next) break;
        if (next->name != KeyName::character) {
            keyboard().unread(*next);
            break;
        }
        group += static_cast<char>(next->code);
    }
    return editor.enter_group(group);
}

// One entry, up to Enter. Returns the line and the row the cursor stood on
// when Enter was pressed; a break and the end of input end the program.
struct Entry {
    std::string line;
    int enter_row = 0;
};

Entry take_line(Where where) {
    const bool drawn = !screen_is_bytes();
    Screen& screen = the_screen();
    LineEditor editor;
    std::optional<EntryView> view;
    if (drawn) {
        screen_used();
        view.emplace(screen);
    }
    for (;;) {
        if (drawn) screen.show_cursor(editor.insert_mode() ? CursorShape::half_block : CursorShape::underline);
        flush_screen();
        const auto key = keyboard().next_key();
        screen.hide_cursor();
        if (!key) {
            if (drawn) {
                view->place_cursor(editor.line().size(), editor.line().size());
            } else {
                write_text(editor.line());
            }
            fail(Failure::input_past_end_of_file, where);
        }
        const EditOutcome outcome = enter_typed(editor, *key);
        if (outcome.bell) screen.ring_bell();
        if (outcome.toggle_key_line && drawn) {
            const int row = screen.cursor_row();
            const int column = screen.cursor_column();
            screen.set_key_line_shown(!screen.key_line_shown());
            screen.place_cursor(row, column);
        }
        const int row_before_end = screen.cursor_row();
        const int scrolls_before_end = drawn ? view->scrolls() : 0;
        if (drawn) view->show(outcome, editor);
        if (!drawn && (outcome.finished || outcome.broke)) write_text(editor.line());
        if (outcome.broke) stop_on_break();
        if (outcome.finished) {
            const int scrolled = drawn ? view->scrolls() - scrolls_before_end : 0;
            return Entry{editor.line(), row_before_end - scrolled};
        }
    }
}

void end_entry_line(const Entry& entry) {
    if (screen_is_bytes()) {
        new_line();
        return;
    }
    the_screen().place_cursor(entry.enter_row, 1);
    new_line();
}

}  // namespace

Answer ask(std::string_view prompt, Where where) {
    for (;;) {
        write_text(prompt);
        const Entry entry = take_line(where);
        end_entry_line(entry);
        try {
            if (auto value = read_one_value(entry.line)) return *value;
        } catch (const std::bad_alloc&) {
            new_line();
            write_text(failure_message(Failure::out_of_string_space).value_or(""));
        }
        new_line();
        write_text("Redo from start");
        new_line();
    }
}

}  // namespace ktrl
