// The screen service: the one screen of the run, shown on the terminal, or
// written as bytes when standard output is not a terminal.
//
// Every operation either does its work or ends the program with the failure
// report; the call site given to one that can be refused is the one the
// report names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal_port.h"
#include "core/cursor_report.h"
#include "core/failure.h"
#include "core/renderer.h"
#include "core/screen.h"
#include "system/installed.h"
#include "system/screen_service.h"

namespace ktrl {

// Where the text of print_line, write_char and new_line goes: the screen
// model, or standard output as bytes. Chosen once, at the start.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write_char(std::uint8_t code) = 0;
    virtual void write_text(std::string_view text) {
        for (const char c : text) write_char(static_cast<std::uint8_t>(c));
    }
    virtual void new_line() = 0;
    virtual void print_line(std::string_view text) = 0;
    // Plain console output, as the reports and commands write it.
    virtual void write_plain(std::string_view text) = 0;
    virtual void flush() = 0;
};

struct ConsoleParts {
    TerminalOutput* terminal = nullptr;  // none: nothing is drawn
    ByteOutput* standard_output = nullptr;
    KeySource* keys = nullptr;
    bool output_is_bytes = false;  // standard output is not the terminal
};

class Console final : public ScreenService {
public:
    explicit Console(ConsoleParts parts);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Makes this the console of the run: the screen operations below act on
    // it, and it takes its part in the start, the ends and the commands,
    // until the guard goes.
    Installed install();

    Screen& screen() { return screen_; }
    KeySource& keys() { return *parts_.keys; }
    TextSink& sink() { return *sink_; }
    bool draws_text() const { return !parts_.output_is_bytes; }
    // Before each write to the model: the model is the program's screen
    // from now on.
    void mark_used();

    void start() override;
    void hand_back() override;
    void write_plain(std::string_view text) override { sink().write_plain(text); }
    void flush() override;
    void lend() override;
    void take_back() override;
    // The model is painted again whole.
    void repaint(Wakeup woken) override;

private:
    enum class Then { keep_the_terminal, lend_it, hand_it_back };
    void flush_then(Then then);
    void step_below_the_last_text();
    void hand_back_after_command();
    void follow_scrolls();
    bool row_holds_text(int row) const;

    std::optional<std::pair<int, int>> cursor_position();
    void follow_command_cursor();

    ConsoleParts parts_;
    CursorQuestions cursor_questions_;
    Screen screen_;
    std::optional<Renderer> renderer_;
    std::unique_ptr<TextSink> sink_;
    bool used_ = false;
    // A command wrote to the terminal, and where it left the cursor is not
    // asked until a write to the model depends on it: over a slow link each
    // question costs a round trip, and commands in a row need none between
    // them.
    bool cursor_after_command_ = false;
    // The lowest row that a command's own output reached, which the model
    // does not hold; 0 for none.
    int command_text_row_ = 0;
    int scrolls_followed_ = 0;  // of the screen's count since its last frame
    int lent_row_ = 0;          // where the first of the commands in a row began
    int lent_column_ = 0;
};

// The console the operations below act on; install() sets it.
Console& the_console();

void clear_screen();
void set_color(int foreground, int background, Where where = Where::current());
void locate(int row, int column, Where where = Where::current());
std::string repeat_char(int count, int code, Where where = Where::current());
void print_line(std::string_view text);
void write_char(std::uint8_t code);
// write_char for each character of the text.
void write_text(std::string_view text);
void new_line();

}  // namespace ktrl
