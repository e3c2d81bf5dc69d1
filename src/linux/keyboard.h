// Reading the keyboard: standard input as a terminal in raw mode, decoded
// into keys with a short wait to tell a lone Esc from a sequence; or as a
// redirected byte stream, one byte a key, with no timing at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/key.h"
#include "core/key_decoder.h"

namespace ktrl {

class Keyboard {
public:
    // The wait for the rest of an escape sequence.
    static constexpr int kEscapeWaitMs = 50;

    Keyboard(int fd, bool terminal, std::uint8_t erase, bool utf8);

    // The next key, waiting for it; nothing at the end of input.
    std::optional<Key> next_key();
    // The next key only if it is already waiting.
    std::optional<Key> waiting_key();
    void unread(Key key) { unread_ = key; }
    // Asks the terminal on `out` where its cursor stands (row, column); the
    // keys that arrive meanwhile are kept for later.
    std::optional<std::pair<int, int>> ask_cursor_position(int out, int timeout_ms);
    void discard_typeahead();
    // Runs whenever a continue or resize signal woke the wait for a key.
    void set_wakeup(void (*wakeup)()) { wakeup_ = wakeup; }

private:
    bool read_more(int timeout_ms);  // false at the end of input or on timeout
    std::optional<Key> next_redirected(bool wait);

    int fd_;
    bool terminal_;
    KeyDecoder decoder_;
    std::string bytes_;  // redirected input read but not yet taken
    std::size_t taken_ = 0;
    bool at_end_ = false;
    std::optional<Key> unread_;
    void (*wakeup_)() = nullptr;
};

// The keyboard of standard input, set up on first use.
Keyboard& keyboard();

// The short pause of the report's key wait.
void pause_before_key_wait();
// Drops every key typed so far, in the terminal and in our own buffer.
void discard_typeahead();
// Waits for one key, which is not shown; the end of input ends the wait too.
void wait_for_any_key();

}  // namespace ktrl
