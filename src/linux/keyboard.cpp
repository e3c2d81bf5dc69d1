#include "linux/keyboard.h"

#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

#include "core/cursor_report.h"
#include "linux/signals.h"
#include "linux/terminal_device.h"

namespace ktrl {

namespace {

constexpr int kKeyWaitPauseMs = 100;
constexpr std::size_t kReadChunk = 4096;
// A terminal sends a few keys at a time; its reads stay small.
constexpr std::size_t kTerminalReadChunk = 256;
// The Shift and Ctrl bits of the console's shift state (KG_SHIFT and
// KG_CTRL, the kernel's names; its header shares this file's name).
constexpr int kConsoleShiftHeld = 1 << 0;
constexpr int kConsoleCtrlHeld = 1 << 2;

std::optional<int> console_shift_state(int fd) {
    char question = TIOCL_GETSHIFTSTATE;
    if (ioctl(fd, TIOCLINUX, &question) != 0) return std::nullopt;
    return static_cast<unsigned char>(question);
}

// The keys whose modified forms the console's keymap sends as the plain
// ones: as escape sequences, and Tab, which is Shift-Tab with Shift held.
// A Ctrl key typed as its own byte (Ctrl-N, Ctrl-], Ctrl-\) is never asked
// about: Ctrl is held for it by its nature.
bool console_may_modify(KeyName name, bool from_sequence) {
    if (name == KeyName::tab) return !from_sequence;
    if (!from_sequence) return false;
    return name == KeyName::left || name == KeyName::right || name == KeyName::end || name == KeyName::home ||
           name == KeyName::function;
}

// Reads what is there; 0 at the end of input (or a hung-up terminal), -1
// when nothing could be read for another reason.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return -1;
        return 0;  // EIO and the like: the input is gone
    }
}

long milliseconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

// A continue or a resize, noted until it is taken. Continued in the
// background (bg), the program leaves the terminal to the shell and stops
// itself, as reading its keys there would stop it, so that the shell's fg
// (which continues only a stopped job) brings it back; it takes the terminal
// again, and the wake-up counts, only once it is continued in the
// foreground. True when one is noted.
bool LinuxKeys::note_wakeup() {
    const Wakeup woken = take_wakeup();
    if (woken == Wakeup::none) return seen_ != Wakeup::none;
    if (seen_ != Wakeup::resized) seen_ = woken;
    if (stops_in_background() && in_background(fd_)) {
        stop_in_background();
        return false;
    }
    if (mode_ != nullptr) mode_->take_again();
    return true;
}

Wakeup LinuxKeys::take_wakeup_seen() {
    note_wakeup();
    return std::exchange(seen_, Wakeup::none);
}

LinuxKeys::Read LinuxKeys::read_more(int timeout_ms, std::size_t most, std::string& into) {
    if (at_end_) return Read::nothing;
    for (;;) {
        const Readiness ready = wait_readable(fd_, timeout_ms);
        if (ready == Readiness::timed_out) return Read::nothing;
        if (ready == Readiness::readable) break;
        if (note_wakeup()) return Read::woken;
    }
    char buffer[kReadChunk];
    const ssize_t got = read_some(fd_, buffer, std::min(most, sizeof buffer));
    if (got == 0) at_end_ = true;
    if (got <= 0) return Read::nothing;
    into.append(buffer, static_cast<std::size_t>(got));
    return Read::bytes;
}

LinuxTerminalKeys::LinuxTerminalKeys(int fd, std::uint8_t erase, bool utf8, TerminalMode* mode)
    : LinuxKeys(fd, mode), decoder_(erase, utf8), shift_state_(console_shift_state) {}

LinuxTerminalKeys LinuxTerminalKeys::of_terminal(int fd, TerminalMode& mode, bool utf8,
                                                 KeyStringsReader read_key_strings, bool line_feed_is_enter,
                                                 std::vector<int> typed_codes, bool scan_codes) {
    termios settings{};
    std::uint8_t erase = 0x7F;
    if (tcgetattr(fd, &settings) == 0 && settings.c_cc[VERASE] != _POSIX_VDISABLE) erase = settings.c_cc[VERASE];
    LinuxTerminalKeys keys(fd, erase, utf8, &mode);
    keys.unread_key_strings_ = read_key_strings;
    if (line_feed_is_enter) keys.decoder_.take_line_feed_as_enter();
    if (scan_codes) keys.decoder_.take_scan_codes();
    if (!typed_codes.empty()) keys.decoder_.take_typed_bytes_as(std::move(typed_codes));
    return keys;
}

LinuxKeys::Read LinuxTerminalKeys::read_more(int timeout_ms) {
    read_.clear();
    if (const Read read = LinuxKeys::read_more(timeout_ms, kTerminalReadChunk, read_); read != Read::bytes) return read;
    if (typed_before_ > 0) {
        const std::size_t typed_before = std::min(typed_before_, read_.size());
        std::replace(read_.begin(), read_.begin() + static_cast<std::ptrdiff_t>(typed_before), '\n', '\r');
        typed_before_ -= typed_before;
    }
    if (late_.any()) cut_late_answers(read_, late_);
    decode_later(read_);
    return Read::bytes;
}

void LinuxTerminalKeys::decode_later(std::string_view bytes) {
    if (unread_key_strings_ != nullptr) [[unlikely]]
        read_key_strings();
    decoder_.push(bytes);
}

// Apart from the bytes' way in, which every key takes: its frame would
// cost each of them.
[[gnu::noinline]] void LinuxTerminalKeys::read_key_strings() {
    std::vector<std::pair<std::string, Key>> key_strings = unread_key_strings_();
    unread_key_strings_ = nullptr;
    decoder_.expect_key_strings(key_strings.size());
    for (auto& [sequence, key] : key_strings) decoder_.add_key_string(std::move(sequence), key);
}

// A wake-up in the middle of a sequence waits for the sequence's rest first,
// and comes back after it: the sequence's bytes are one key.
KeyRead LinuxTerminalKeys::next_key() {
    if (auto key = take_unread()) return {key};
    for (;;) {
        if (auto key = decoded()) return {key};
        if (decoder_.waiting_for_more()) {
            if (read_more(kEscapeWaitMs) == Read::nothing) {
                if (auto key = decoder_.expire()) return {key};
                if (at_end()) return {};
            }
            continue;
        }
        if (const Wakeup woken = take_wakeup_seen(); woken != Wakeup::none) return {std::nullopt, woken};
        if (read_more(-1) == Read::nothing && at_end()) return {};
    }
}

std::optional<Key> LinuxTerminalKeys::waiting_key() {
    if (auto key = take_unread()) return key;
    if (auto key = decoded()) return key;
    if (read_more(0) != Read::bytes) return std::nullopt;
    return decoded();
}

// Reads answers until the attributes answer (fenced) or a cursor report is
// in, or the wait ends: the attributes question, which every terminal
// answers after the first, ends the wait however long the link takes, and
// nothing of the answers is left behind for the next question or the shell.
CursorAnswer LinuxTerminalKeys::read_cursor_answer(bool fenced) {
    std::string bytes;
    CursorAnswer answer;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!answer.complete) {
        const long elapsed = milliseconds_since(start);
        if (elapsed >= answer_wait_ms_) break;
        const Readiness ready = wait_readable(fd(), static_cast<int>(answer_wait_ms_ - elapsed));
        if (ready == Readiness::woken) continue;  // a wake-up stays noted for the next wait for a key
        if (ready == Readiness::timed_out) break;
        char buffer[kTerminalReadChunk];
        const ssize_t got = read_some(fd(), buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (late_.any()) cut_late_answers(bytes, late_);  // an earlier question's, not this one's
        while (const auto report = take_cursor_report(bytes)) answer.position = report;
        answer.complete = fenced ? take_attributes_answer(bytes) : answer.position.has_value();
    }
    // A terminal answers in the order asked: with the report in, a missing
    // attributes answer is one this terminal does not give, not one late.
    if (!answer.complete && !answer.position) {
        late_.report = true;
        late_.attributes = late_.attributes || fenced;
    }
    decode_later(bytes);  // keys typed meanwhile
    return answer;
}

void LinuxTerminalKeys::take_late_answers() {
    std::string bytes;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (late_.any()) {
        const long elapsed = milliseconds_since(start);
        if (elapsed >= kLateAnswerWaitMs) break;
        const Readiness ready = wait_readable(fd(), static_cast<int>(kLateAnswerWaitMs - elapsed));
        if (ready == Readiness::woken) continue;
        if (ready == Readiness::timed_out) break;
        char buffer[kTerminalReadChunk];
        const ssize_t got = read_some(fd(), buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        cut_late_answers(bytes, late_);
    }
    late_ = {};  // waited for once: a terminal that never answers is not waited for again
    decode_later(bytes);
}

std::optional<Key> LinuxTerminalKeys::decode_waiting() {
    auto key = decoder_.next();
    if (key && maybe_console_ && console_may_modify(key->name, decoder_.last_key_was_sequence()))
        *key = as_the_console_means(*key);
    return key;
}

// The Linux console's keymap sends Ctrl-Left, Ctrl-Right, Ctrl-End,
// Ctrl-Home, Shift-Tab and the modified F-keys as plain keys; the kernel
// keeps which modifiers are held, and console programs ask it when such a
// key arrives. Any other terminal refuses the question, and is not asked
// again.
Key LinuxTerminalKeys::as_the_console_means(Key key) {
    const std::optional<int> held = shift_state_(fd());
    if (!held) {
        maybe_console_ = false;
        return key;
    }
    return with_modifiers_held(key, (*held & kConsoleShiftHeld) != 0, (*held & kConsoleCtrlHeld) != 0);
}

void LinuxTerminalKeys::discard_typeahead() {
    LinuxKeys::discard_typeahead();
    typed_before_ = 0;
    tcflush(fd(), TCIFLUSH);
    decoder_.clear();
}

std::optional<Key> LinuxStreamKeys::next_byte_key() {
    if (taken_ == bytes_.size()) return std::nullopt;
    return key_for_byte(static_cast<std::uint8_t>(bytes_[taken_++]));
}

KeyRead LinuxStreamKeys::next_key() {
    if (auto key = take_unread()) return {key};
    for (;;) {
        if (auto key = next_byte_key()) return {key};
        if (const Wakeup woken = take_wakeup_seen(); woken != Wakeup::none) return {std::nullopt, woken};
        bytes_.clear();
        taken_ = 0;
        if (read_more(-1, kReadChunk, bytes_) == Read::nothing) return {};
    }
}

std::optional<Key> LinuxStreamKeys::waiting_key() {
    if (auto key = take_unread()) return key;
    if (taken_ == bytes_.size()) {
        bytes_.clear();
        taken_ = 0;
        if (read_more(0, kReadChunk, bytes_) != Read::bytes) return std::nullopt;
    }
    return next_byte_key();
}

void pause_before_key_wait() {
    timespec pause{0, kKeyWaitPauseMs * 1000L * 1000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace ktrl
