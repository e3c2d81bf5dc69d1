#include "console/console.h"

#include <algorithm>
#include <new>
#include <utility>

#include "system/program_end.h"

namespace ktrl {

namespace {

Console* installed = nullptr;

// Text on the screen model, which the renderer brings to the terminal.
class ScreenSink final : public TextSink {
public:
    ScreenSink(Screen& screen, Console& console) : screen_(screen), console_(console) {}
    void write_char(std::uint8_t code) override {
        console_.mark_used();
        screen_.write_char(code);
    }
    void new_line() override {
        console_.mark_used();
        screen_.new_line();
    }
    void print_line(std::string_view text) override {
        console_.mark_used();
        screen_.print_line(text);
    }
    void write_plain(std::string_view text) override {
        console_.mark_used();
        for (char c : text) screen_.put_teletype(static_cast<std::uint8_t>(c));
    }
    void flush() override {}

private:
    Screen& screen_;
    Console& console_;
};

// Text as bytes on standard output, gathered until the next flush, or until
// a few KiB are waiting: input that never pauses (a pipe of answers that are
// all refused) must not make the program grow without bound.
class ByteSink final : public TextSink {
public:
    static constexpr std::size_t kHandOverAt = 4096;

    ByteSink(int width, ByteOutput& output) : text_(width), output_(output) {}
    void write_char(std::uint8_t code) override {
        text_.write_char(code, pending_);
        hand_over_when_full();
    }
    void write_text(std::string_view text) override {
        text_.write_text(text, pending_);
        hand_over_when_full();
    }
    void new_line() override {
        text_.new_line(pending_);
        hand_over_when_full();
    }
    void print_line(std::string_view text) override {
        text_.print_line(text, pending_);
        hand_over_when_full();
    }
    void write_plain(std::string_view text) override {
        pending_ += text;
        text_.note_plain(text);
        hand_over_when_full();
    }
    void flush() override {
        if (pending_.empty()) return;
        output_.write(pending_);
        pending_.clear();
    }

private:
    void hand_over_when_full() {
        if (pending_.size() >= kHandOverAt) flush();
    }

    ByteText text_;
    ByteOutput& output_;
    std::string pending_;
};

}  // namespace

Console::Console(ConsoleParts parts) : parts_(parts) {}

Console& the_console() { return *installed; }

Installed Console::install() {
    Installed guard = install_into(installed, this);
    guard.keep(install_screen_service(*this));
    return guard;
}

void Console::start() {
    const auto size = parts_.terminal ? parts_.terminal->size() : std::nullopt;
    screen_ = size ? Screen::sized_for_terminal(size->rows) : Screen();
    if (parts_.output_is_bytes) {
        sink_ = std::make_unique<ByteSink>(screen_.columns(), *parts_.standard_output);
    } else {
        sink_ = std::make_unique<ScreenSink>(screen_, *this);
    }
    if (parts_.terminal == nullptr) return;
    const TerminalSize shown = size.value_or(TerminalSize{screen_.rows(), screen_.columns()});
    renderer_.emplace(shown.rows, shown.columns, parts_.terminal->take_capabilities());
    parts_.terminal->prepare_hand_back(renderer_->hand_back_bytes());
}

void Console::repaint(Wakeup woken) {
    if (!renderer_) return;
    const auto size = parts_.terminal->size();
    if (woken == Wakeup::resized && size) {
        renderer_->resize(size->rows, size->columns);
    } else {
        renderer_->forget();
    }
    follow_scrolls();
    if (used_ && !cursor_after_command_) parts_.terminal->write(renderer_->frame(screen_));
    scrolls_followed_ = screen_.scrolls();
}

// Sends the frame, and with it, in the same write, the terminal's own pen
// and cursor shape when it is handed back.
void Console::flush_then(Then then) {
    // After a command, and with nothing written since, the terminal is as
    // the command left it: still handed back, its cursor where the next
    // command's output goes on.
    if (renderer_ && used_ && !cursor_after_command_) {
        follow_scrolls();
        switch (then) {
            case Then::keep_the_terminal: parts_.terminal->write(renderer_->frame(screen_)); break;
            case Then::lend_it: parts_.terminal->write(renderer_->frame_and_lend(screen_)); break;
            case Then::hand_it_back: parts_.terminal->write(renderer_->frame_and_hand_back(screen_)); break;
        }
        scrolls_followed_ = screen_.scrolls();
    }
    if (sink_) sink_->flush();
}

void Console::flush() { flush_then(Then::keep_the_terminal); }

void Console::mark_used() {
    follow_command_cursor();
    used_ = true;
}

void Console::hand_back() {
    if (used_) {
        if (screen_.key_line_shown()) {
            mark_used();
            const int foreground = screen_.foreground();
            const int background = screen_.background();
            screen_.set_color(7, 0);
            screen_.set_key_line_shown(false);
            screen_.set_color(foreground, background);
        }
        if (cursor_after_command_) {
            hand_back_after_command();
        } else {
            step_below_the_last_text();
            flush_then(Then::hand_it_back);
        }
        screen_.show_cursor(CursorShape::start);
    } else {
        flush();
    }
    if (parts_.keys != nullptr) parts_.keys->take_late_answers();
}

// A shell writes its prompt where the cursor stands, over whatever its row
// holds (the "File not found" lines of a first reset, a command's own
// output). Where the cursor's row or one below it holds text, the cursor
// goes to the start of the row below the last of them, scrolling as the
// screen does; below a blank cursor row and blank rows it stays.
void Console::step_below_the_last_text() {
    follow_scrolls();
    int last = 0;
    for (int row = screen_.cursor_row(); row <= screen_.scroll_bottom(); ++row)
        if (row_holds_text(row) || row <= command_text_row_) last = row;
    if (last == 0) return;
    screen_.place_cursor(last, 1);
    screen_.new_line();
}

// The end right after a command, which left the cursor where the terminal
// alone knows. Rather than ask (a round trip over a slow link), the cursor
// goes down from wherever it stands as far as the text lies below the row
// the commands began on: below all of it where they wrote nothing more, and
// below their own text where they did. The command was lent the PC's grey
// on black, so the terminal's own pen goes out too.
void Console::hand_back_after_command() {
    follow_scrolls();
    int last = command_text_row_;
    for (int row = lent_row_; row <= screen_.scroll_bottom(); ++row)
        if (row_holds_text(row)) last = std::max(last, row);
    const int rows = last >= lent_row_ ? last + 1 - lent_row_ : 0;
    parts_.terminal->write(renderer_->rows_down_from_anywhere(rows) + renderer_->hand_back());
    if (sink_) sink_->flush();
}

// A command's text moves up with the screen when the program scrolls it.
void Console::follow_scrolls() {
    command_text_row_ = std::max(0, command_text_row_ - (screen_.scrolls() - scrolls_followed_));
    scrolls_followed_ = screen_.scrolls();
}

bool Console::row_holds_text(int row) const {
    for (int column = 1; column <= screen_.columns(); ++column) {
        const std::uint8_t code = screen_.cell(row, column).code;
        if (code != ' ' && code != 0) return true;
    }
    return false;
}

// Before a command: the cursor shown in its normal shape at the print
// position, so that what the command writes begins there, in the PC's
// light grey on black.
void Console::lend() {
    if (!used_ || !renderer_) {
        flush();
        return;
    }
    // Commands in a row: what they write begins where the first was lent.
    if (!cursor_after_command_) {
        lent_row_ = screen_.cursor_row();
        lent_column_ = screen_.cursor_column();
    }
    flush_then(Then::lend_it);
}

// After a command: the print position is where it left the cursor, and what
// it wrote stays on the terminal until the program writes over it.
void Console::take_back() {
    if (!renderer_) return;
    screen_.hide_cursor();
    renderer_->forget_cells();
    cursor_after_command_ = true;
}

// The first write after a command: the print position is asked of the
// terminal, and a cursor left on the key line's row moves up a line first.
void Console::follow_command_cursor() {
    if (!std::exchange(cursor_after_command_, false)) return;
    if (const auto position = cursor_position()) {
        screen_.place_cursor(std::clamp(position->first, 1, screen_.rows()),
                             std::clamp(position->second, 1, screen_.columns()));
        // What the commands wrote ends above where they left the cursor, or
        // on that row where they left the cursor past the row's start.
        if (screen_.cursor_row() != lent_row_ || screen_.cursor_column() != lent_column_) {
            const int reached = screen_.cursor_column() > 1 ? screen_.cursor_row() : screen_.cursor_row() - 1;
            command_text_row_ = std::max(command_text_row_, reached);
        }
    }
    if (screen_.cursor_row() == screen_.status_row()) {
        used_ = true;
        screen_.new_line();
    }
}

// Where the terminal's cursor stands (row, column), asked of the terminal.
std::optional<std::pair<int, int>> Console::cursor_position() {
    const std::string_view questions = cursor_questions_.questions();
    if (questions.empty() || !parts_.keys->from_terminal() || !parts_.terminal->ask(questions)) return std::nullopt;
    const CursorAnswer answer = parts_.keys->read_cursor_answer(cursor_questions_.fenced());
    cursor_questions_.answered(answer);
    return answer.position;
}

void clear_screen() {
    Console& console = the_console();
    console.mark_used();
    console.screen().clear_screen();
}

void set_color(int foreground, int background, Where where) {
    Console& console = the_console();
    console.mark_used();
    if (!console.screen().set_color(foreground, background)) fail(Failure::illegal_function_call, where);
}

void locate(int row, int column, Where where) {
    Console& console = the_console();
    console.mark_used();
    if (!console.screen().locate(row, column)) fail(Failure::illegal_function_call, where);
}

std::string repeat_char(int count, int code, Where where) {
    if (count < 0) fail(Failure::illegal_function_call, where);
    try {
        // Braces would make a string of two characters here.
        return std::string(static_cast<std::size_t>(count),  // NOLINT(modernize-return-braced-init-list)
                           static_cast<char>(code & 0xFF));
    } catch (const std::bad_alloc&) {
        fail(Failure::out_of_string_space, where);
    }
}

void print_line(std::string_view text) { the_console().sink().print_line(text); }
void write_char(std::uint8_t code) { the_console().sink().write_char(code); }
void write_text(std::string_view text) { the_console().sink().write_text(text); }
void new_line() { the_console().sink().new_line(); }

}  // namespace ktrl
