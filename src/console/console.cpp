#include "console/console.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>

#include "linux/keyboard.h"
#include "core/renderer.h"
#include "linux/signals.h"
#include "linux/terminal.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

struct Console {
    Screen screen;
    std::optional<Renderer> renderer;
    int terminal_fd = -1;
    bool bytes = false;
    ByteText byte_text;
    std::string pending_bytes;
    bool used = false;
};

Console& console() {
    static Console the_console;
    return the_console;
}

// A continue or a resize while waiting for a key: the terminal may show
// anything, at any size; the model is painted again whole.
void repaint_after_wakeup() {
    Console& c = console();
    bool resized = false;
    if (!take_repaint_request(resized) || !c.renderer) return;
    const auto size = terminal_size(c.terminal_fd);
    if (resized && size) {
        c.renderer->resize(size->rows, size->columns);
    } else {
        c.renderer->forget();
    }
    if (c.used) write_all(c.terminal_fd, c.renderer->frame(c.screen));
}

enum class Then { keep_the_terminal, hand_it_back };

// Sends the frame, and with it, in the same write, the terminal's own pen
// and cursor shape when it is handed back.
void flush_then(Then then) {
    Console& c = console();
    if (c.renderer && c.used) {
        std::string bytes = c.renderer->frame(c.screen);
        if (then == Then::hand_it_back) bytes += c.renderer->hand_back();
        if (!bytes.empty()) note_screen_changed();
        write_all(c.terminal_fd, bytes);
    }
    if (!c.pending_bytes.empty()) {
        write_all(STDOUT_FILENO, c.pending_bytes);
        c.pending_bytes.clear();
    }
}

}  // namespace

Screen& the_screen() { return console().screen; }
bool screen_is_bytes() { return console().bytes; }
void screen_used() { console().used = true; }


void write_plain(std::string_view text) {
    Console& c = console();
    if (c.bytes) {
        c.pending_bytes += text;
        c.byte_text.note_plain(text);
        return;
    }
    c.used = true;
    for (char ch : text) c.screen.put_teletype(static_cast<std::uint8_t>(ch));
}

void lend_screen() {
    Console& c = console();
    if (!c.used || !c.renderer) {
        flush_screen();
        return;
    }
    c.screen.show_cursor(CursorShape::start);
    flush_then(Then::hand_it_back);
}

void take_screen_back() {
    Console& c = console();
    if (!c.renderer) return;
    Screen& screen = c.screen;
    const int print_row = screen.cursor_row();
    constexpr int kAnswerWaitMs = 100;
    const auto position = keyboard().ask_cursor_position(c.terminal_fd, kAnswerWaitMs);
    if (position) {
        screen.place_cursor(std::clamp(position->first, 1, screen.rows()),
                            std::clamp(position->second, 1, screen.columns()));
    }
    screen.hide_cursor();
    const int row = screen.cursor_row();
    // A command that ended low on the screen may have scrolled it.
    if (row < print_row || row >= screen.scroll_bottom()) {
        c.renderer->forget();
    } else {
        c.renderer->forget_rows(print_row, row);
    }
    if (row == screen.status_row()) {
        c.used = true;
        screen.new_line();
    }
}

void flush_screen() { flush_then(Then::keep_the_terminal); }

void read_screen_state() {
    Console& c = console();
    c.bytes = isatty(STDOUT_FILENO) != 1;
    if (!c.bytes) {
        c.terminal_fd = STDOUT_FILENO;
    } else {
        c.terminal_fd = open_controlling_terminal();
    }
    const auto size = terminal_size(c.terminal_fd);
    c.screen = size ? Screen::sized_for_terminal(size->rows, size->columns) : Screen();
    c.byte_text = ByteText(c.screen.columns());
    if (c.terminal_fd >= 0) {
        const TerminalSize shown = size.value_or(TerminalSize{c.screen.rows(), c.screen.columns()});
        const TerminalTraits traits = detect_terminal_traits();
        c.renderer.emplace(shown.rows, shown.columns, traits);
        note_terminal_output(c.terminal_fd, traits.linux_console);
        keyboard().set_wakeup(repaint_after_wakeup);
    }
}

void hand_back_screen() {
    Console& c = console();
    if (!c.used) {
        flush_screen();
        return;
    }
    Screen& screen = c.screen;
    if (screen.key_line_shown()) {
        const int foreground = screen.foreground();
        const int background = screen.background();
        screen.set_color(7, 0);
        screen.set_key_line_shown(false);
        screen.set_color(foreground, background);
    }
    screen.show_cursor(CursorShape::start);
    flush_then(Then::hand_it_back);
}

void install_screen_service() {
    install_hook(HookSlot::screen_start, read_screen_state);
    install_hook(HookSlot::screen_end, hand_back_screen);
    install_report_output({write_plain, flush_screen});
}

void clear_screen(Where) {
    console().used = true;
    console().screen.clear_screen();
}

void set_color(int foreground, int background, Where where) {
    console().used = true;
    if (!console().screen.set_color(foreground, background)) fail(Failure::illegal_function_call, where);
}

void locate(int row, int column, Where where) {
    console().used = true;
    if (!console().screen.locate(row, column)) fail(Failure::illegal_function_call, where);
}

std::string repeat_char(int count, int code, Where where) {
    if (count < 0) fail(Failure::illegal_function_call, where);
    try {
        return std::string(static_cast<std::size_t>(count), static_cast<char>(code & 0xFF));
    } catch (const std::bad_alloc&) {
        fail(Failure::out_of_string_space, where);
    }
}

void print_line(std::string_view text, Where) {
    Console& c = console();
    if (c.bytes) {
        c.byte_text.print_line(text, c.pending_bytes);
        return;
    }
    c.used = true;
    c.screen.print_line(text);
}

void write_char(std::uint8_t code) {
    Console& c = console();
    if (c.bytes) {
        c.byte_text.write_char(code, c.pending_bytes);
        return;
    }
    c.used = true;
    c.screen.write_char(code);
}

void new_line() {
    Console& c = console();
    if (c.bytes) {
        c.byte_text.new_line(c.pending_bytes);
        return;
    }
    c.used = true;
    c.screen.new_line();
}

}  // namespace ktrl
