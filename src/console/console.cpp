#include "console/console.h"

#include <algorithm>
#include <new>
#include <utility>

#include "system/command.h"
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
    guard.keep(install_hook(HookSlot::screen_start, [] { the_console().read_state(); }));
    guard.keep(install_hook(HookSlot::screen_end, [] { the_console().hand_back(); }));
    guard.keep(
        install_report_output({[this](std::string_view text) { sink().write_plain(text); }, [this] { flush(); }}));
    guard.keep(install_command_screen(
        {[this] { lend(); }, [this] { take_back(); }, [this](std::string_view text) { sink().write_plain(text); }}));
    return guard;
}

void Console::read_state() {
    const auto size = parts_.terminal ? parts_.terminal->size() : std::nullopt;
    screen_ = size ? Screen::sized_for_terminal(size->rows) : Screen();
    if (parts_.output_is_bytes) {
        sink_ = std::make_unique<ByteSink>(screen_.columns(), *parts_.standard_output);
    } else {
        sink_ = std::make_unique<ScreenSink>(screen_, *this);
    }
    if (parts_.terminal == nullptr) return;
    const TerminalSize shown = size.value_or(TerminalSize{screen_.rows(), screen_.columns()});
    renderer_.emplace(shown.rows, shown.columns, parts_.terminal->capabilities());
    parts_.terminal->prepare_hand_back(renderer_->hand_back_bytes());
    parts_.keys->set_wakeup([this](bool resized) { repaint_after_wakeup(resized); });
}

// A continue or a resize while waiting for a key: the terminal may show
// anything, at any size; the model is painted again whole.
void Console::repaint_after_wakeup(bool resized) {
    if (!renderer_) return;
    const auto size = parts_.terminal->size();
    if (resized && size) {
        renderer_->resize(size->rows, size->columns);
    } else {
        renderer_->forget();
    }
    if (used_ && !cursor_after_command_) parts_.terminal->write(renderer_->frame(screen_));
}

// Sends the frame, and with it, in the same write, the terminal's own pen
// and cursor shape when it is handed back.
void Console::flush_then(Then then) {
    // After a command, and with nothing written since, the terminal is as
    // the command left it: still handed back, its cursor where the next
    // command's output goes on. Only the end's own pen still goes out, since
    // the command was lent the PC's grey on black, not the terminal's pen.
    if (renderer_ && used_ && cursor_after_command_ && then == Then::hand_it_back) {
        parts_.terminal->write(renderer_->hand_back());
    } else if (renderer_ && used_ && !cursor_after_command_) {
        switch (then) {
            case Then::keep_the_terminal: parts_.terminal->write(renderer_->frame(screen_)); break;
            case Then::lend_it: parts_.terminal->write(renderer_->frame_and_lend(screen_)); break;
            case Then::hand_it_back: parts_.terminal->write(renderer_->frame_and_hand_back(screen_)); break;
        }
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
        flush_then(Then::hand_it_back);
        screen_.show_cursor(CursorShape::start);
    } else {
        flush();
    }
    if (parts_.keys != nullptr) parts_.keys->take_late_answers();
}

// Before a command: the cursor shown in its normal shape at the print
// position, so that what the command writes begins there, in the PC's
// light grey on black.
void Console::lend() {
    if (!used_ || !renderer_) {
        flush();
        return;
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
