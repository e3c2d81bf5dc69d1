#include "console/answer_input.h"

#include <new>

#include "console/console.h"
#include "core/line_editor.h"
#include "core/value_reader.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

constexpr std::size_t kGroupSize = 16;

// Characters already waiting go in together, up to a group's size; any
// other key waiting ends the group and is taken next.
EditOutcome enter_typed(KeySource& keys, LineEditor& editor, Key first) {
    if (first.name != KeyName::character) return editor.apply(first);
    std::string group(1, static_cast<char>(first.code));
    while (group.size() < kGroupSize) {
        const auto next = keys.waiting_key();
        if (!next) break;
        if (next->name != KeyName::character) {
            keys.unread(*next);
            break;
        }
        group += static_cast<char>(next->code);
        keys.waiting_characters(group, kGroupSize - group.size());  // the rest of a paste's read
    }
    return editor.enter_group(group);
}

// One entry, up to Enter: the line, and the row the cursor stood on when
// Enter was pressed. A break and the end of input end the program.
struct Entry {
    std::string line;
    int enter_row = 0;
};

void toggle_key_line(Screen& screen) {
    const int row = screen.cursor_row();
    const int column = screen.cursor_column();
    screen.set_key_line_shown(!screen.key_line_shown());
    screen.place_cursor(row, column);
}

// The entry drawn on the screen as it is typed.
Entry take_line_on_screen(Console& console, Where where) {
    Screen& screen = console.screen();
    console.mark_used();
    LineEditor editor;
    EntryView view(screen);
    for (;;) {
        // The screen is brought up to date only when no key is waiting, so
        // that keys typed ahead (a paste) cost one write per read, with the
        // bells of refused groups in it.
        auto key = console.keys().waiting_key();
        if (!key) {
            screen.show_cursor(editor.insert_mode() ? CursorShape::half_block : CursorShape::underline);
            console.flush();
            key = console.keys().next_key();
            screen.hide_cursor();
        }
        if (!key) {
            view.place_cursor(editor.line().size(), editor.line().size());
            fail(Failure::input_past_end_of_file, where);
        }
        const EditOutcome outcome = enter_typed(console.keys(), editor, *key);
        if (outcome.bell) screen.ring_bell();
        if (outcome.toggle_key_line) toggle_key_line(screen);
        const int row_before_end = screen.cursor_row();
        const int scrolls_before_end = view.scrolls();
        view.show(outcome, editor);
        if (outcome.broke) stop_on_break();
        if (outcome.finished) return Entry{editor.line(), row_before_end - (view.scrolls() - scrolls_before_end)};
    }
}

// The entry as bytes: nothing of the editing shows, only the line as it
// stands when it ends.
Entry take_line_as_bytes(Console& console, Where where) {
    LineEditor editor;
    for (;;) {
        auto key = console.keys().waiting_key();
        if (!key) {
            console.flush();
            key = console.keys().next_key();
        }
        if (!key) {
            write_text(editor.line());
            fail(Failure::input_past_end_of_file, where);
        }
        const EditOutcome outcome = enter_typed(console.keys(), editor, *key);
        if (outcome.bell) console.screen().ring_bell();  // still heard on a terminal beside the output
        if (outcome.finished || outcome.broke) write_text(editor.line());
        if (outcome.broke) stop_on_break();
        if (outcome.finished) return Entry{editor.line(), 0};
    }
}

void end_entry_line(Console& console, const Entry& entry) {
    if (console.draws_text()) console.screen().place_cursor(entry.enter_row, 1);
    new_line();
}

}  // namespace

Answer ask(std::string_view prompt, Where where) {
    Console& console = the_console();
    for (;;) {
        write_text(prompt);
        const Entry entry =
            console.draws_text() ? take_line_on_screen(console, where) : take_line_as_bytes(console, where);
        end_entry_line(console, entry);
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
