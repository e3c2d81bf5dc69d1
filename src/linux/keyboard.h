// Reading the keyboard: standard input as a terminal in raw mode, decoded
// into keys with a short wait to tell a lone Esc from a sequence; or as a
// redirected byte stream, one byte a key, with no timing at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal_port.h"
#include "core/key.h"
#include "core/key_decoder.h"

namespace ktrl {

class Keyboard final : public KeySource {
public:
    // The wait for the rest of an escape sequence.
    static constexpr int kEscapeWaitMs = 50;
    // The longest wait for the terminal's answers, which a remote link
    // brings a round trip late; it ends as soon as they are in.
    static constexpr int kAnswerWaitMs = 1500;

    // Keys from `fd`; `answers_to` is where the terminal is asked questions.
    explicit Keyboard(int fd, bool terminal, std::uint8_t erase, bool utf8, int answers_to);
    // The keyboard of standard input, asking the terminal on `answers_to`.
    static Keyboard of_standard_input(bool utf8, int answers_to,
                                      const std::vector<std::pair<std::string, Key>>& key_strings,
                                      bool line_feed_is_enter = false, std::vector<int> typed_codes = {});

    std::optional<Key> next_key() override;
    std::optional<Key> waiting_key() override;
    void unread(Key key) override { unread_ = key; }
    std::optional<std::pair<int, int>> ask_cursor_position() override;
    void set_wakeup(std::function<void(bool resized)> wakeup) override { wakeup_ = std::move(wakeup); }
    void discard_typeahead();
    // The next `count` bytes were typed before the terminal was taken, when
    // its line discipline turned Enter into a line feed: they are read as
    // typed, a line feed among them as Enter.
    void read_as_typed_before(std::size_t count) { typed_before_ = count; }
    // Runs when the program is continued in the foreground, before the
    // repaint: the terminal is taken again.
    void set_retake(std::function<void()> retake) { retake_ = std::move(retake); }

private:
    void on_wakeup();
    std::optional<Key> decoded();
    // Reads answers until the attributes answer (fenced) or a cursor report
    // is in, or the wait ends; the last cursor report among them.
    std::optional<std::pair<int, int>> read_answers(bool fenced, bool& complete);
    Key as_the_console_means(Key key);
    bool read_more(int timeout_ms);  // false at the end of input or on timeout
    std::optional<Key> next_redirected(bool wait);

    int fd_;
    bool terminal_;
    KeyDecoder decoder_;
    std::string bytes_;  // redirected input read but not yet taken
    std::size_t taken_ = 0;
    bool at_end_ = false;
    std::optional<Key> unread_;
    std::function<void(bool resized)> wakeup_;
    std::function<void()> retake_;
    bool resize_pending_ = false;
    std::size_t typed_before_ = 0;
    bool maybe_console_ = true;  // until the modifier question is refused
    // How the terminal is asked where its cursor is: with the attributes
    // question after it as the end of its answers; alone, for a terminal
    // that reports the cursor but gives no attributes; or not at all, once
    // it has answered nothing.
    enum class Questions : std::uint8_t { fenced, report_only, none };
    Questions questions_ = Questions::fenced;
    int answers_to_;
};

// The short pause of the report's key wait.
void pause_before_key_wait();

}  // namespace ktrl
