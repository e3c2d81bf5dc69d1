// Reading the keys on Linux: from standard input as a terminal in raw mode,
// decoded into keys with a short wait to tell a lone Esc from a sequence;
// or from a redirected byte stream, one byte a key, with no timing at all.
// main chooses one, as it chooses where the text goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal_port.h"
#include "core/key.h"
#include "core/key_decoder.h"

namespace ktrl {

class TerminalMode;

// What both sources share: the descriptor, a key put back, and the wakeups
// of a continue or a resize while waiting. `mode`, when there is one, is
// taken again when the program is continued in the foreground.
class LinuxKeys : public KeySource {
public:
    explicit LinuxKeys(int fd, TerminalMode* mode = nullptr) : fd_(fd), mode_(mode) {}
    void unread(Key key) override { unread_ = key; }
    virtual void discard_typeahead() { unread_.reset(); }
    // The next `count` bytes were typed before the terminal was taken, when
    // its line discipline turned Enter into a line feed.
    virtual void read_as_typed_before(std::size_t count) = 0;

protected:
    enum class Read : std::uint8_t { bytes, nothing, woken };
    // Waits up to `timeout_ms` (-1: no limit) and reads what is there into
    // `into`: nothing at the end of input or on timeout; woken by a continue
    // in the foreground or a resize, which is kept for take_wakeup_seen().
    Read read_more(int timeout_ms, std::size_t most, std::string& into);
    // The wake-up seen in any wait since the last one was taken.
    Wakeup take_wakeup_seen();
    std::optional<Key> take_unread() { return std::exchange(unread_, std::nullopt); }
    bool has_unread() const { return unread_.has_value(); }
    int fd() const { return fd_; }
    bool at_end() const { return at_end_; }

private:
    bool note_wakeup();
    virtual bool stops_in_background() const = 0;

    int fd_;
    TerminalMode* mode_;
    bool at_end_ = false;
    std::optional<Key> unread_;
    Wakeup seen_ = Wakeup::none;
};

// The keys of a terminal.
class LinuxTerminalKeys final : public LinuxKeys {
public:
    // The wait for the rest of an escape sequence after each part of it.
    // A terminal sends a key's bytes in one write, and a remote link
    // delivers them together or a few milliseconds apart; two keys typed
    // on purpose come farther apart than this, so Esc then a letter within
    // it is Alt with the letter, and keys 100 ms apart are always two.
    static constexpr int kEscapeWaitMs = 40;
    // The longest wait for the terminal's answers, which a remote link
    // brings a round trip late; it ends as soon as they are in.
    static constexpr int kAnswerWaitMs = 1500;
    // The longest wait, at the hand-back, for the answers that came too late
    // for that wait.
    static constexpr int kLateAnswerWaitMs = 2000;

    LinuxTerminalKeys(int fd, std::uint8_t erase, bool utf8, TerminalMode* mode = nullptr);
    // A shorter wait for the answers, for the tests of a terminal that
    // answers nothing.
    void wait_for_answers_at_most(int milliseconds) { answer_wait_ms_ = milliseconds; }
    // The key strings of the terminal's entry, with the keys they are.
    using KeyStringsReader = std::vector<std::pair<std::string, Key>> (*)();
    // The keys of the terminal on `fd`, taken in `mode`, as its settings and
    // entry name them. The entry's key strings are read as the first bytes
    // come in: nothing before the first frame needs them.
    static LinuxTerminalKeys of_terminal(int fd, TerminalMode& mode, bool utf8, KeyStringsReader read_key_strings,
                                         bool line_feed_is_enter = false, std::vector<int> typed_codes = {},
                                         bool scan_codes = false);

    KeyRead next_key() override;
    std::optional<Key> waiting_key() override;
    std::size_t waiting_characters(std::string& into, std::size_t most) override {
        return has_unread() ? 0 : decoder_.take_characters(into, most);
    }
    bool from_terminal() const override { return true; }
    CursorAnswer read_cursor_answer(bool fenced) override;
    void take_late_answers() override;
    void discard_typeahead() override;
    // Those bytes are read as typed, a line feed among them as Enter.
    void read_as_typed_before(std::size_t count) override { typed_before_ = count; }
    // Which modifiers the terminal holds down as a bit set (Shift 1, Ctrl
    // 4), or nothing where it cannot tell: the Linux console's answer.
    using ShiftStateQuestion = std::optional<int> (*)(int fd);
    void ask_shift_state_with(ShiftStateQuestion question) { shift_state_ = question; }

private:
    bool stops_in_background() const override { return true; }
    Read read_more(int timeout_ms);
    void decode_later(std::string_view bytes);
    void read_key_strings();
    std::optional<Key> decoded() { return decoder_.waiting_for_more() ? decode_waiting() : std::nullopt; }
    std::optional<Key> decode_waiting();
    Key as_the_console_means(Key key);

    KeyDecoder decoder_;
    KeyStringsReader unread_key_strings_ = nullptr;
    std::string read_;
    std::size_t typed_before_ = 0;
    bool maybe_console_ = true;  // until the modifier question is refused
    LateAnswers late_;
    ShiftStateQuestion shift_state_;
    int answer_wait_ms_ = kAnswerWaitMs;
};

// The keys of a redirected input: each byte is a key.
class LinuxStreamKeys final : public LinuxKeys {
public:
    explicit LinuxStreamKeys(int fd) : LinuxKeys(fd) {}

    KeyRead next_key() override;
    std::optional<Key> waiting_key() override;
    bool from_terminal() const override { return false; }
    CursorAnswer read_cursor_answer(bool) override { return {}; }
    void read_as_typed_before(std::size_t) override {}

private:
    bool stops_in_background() const override { return false; }
    std::optional<Key> next_byte_key();

    std::string bytes_;  // read but not yet taken
    std::size_t taken_ = 0;
};

// The short pause of the report's key wait.
void pause_before_key_wait();

}  // namespace ktrl
