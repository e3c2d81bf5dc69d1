#include "linux/keyboard.h"

#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "core/cursor_report.h"
#include "linux/signals.h"
#include "linux/terminal.h"

namespace ktrl {

namespace {

constexpr int kKeyWaitPauseMs = 100;
constexpr std::size_t kReadChunk = 4096;
// The Ctrl bit of the console's shift state (KG_CTRL, the kernel's name;
// its header shares this file's name).
constexpr int kConsoleCtrlHeld = 1 << 2;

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

}  // namespace

Keyboard::Keyboard(int fd, bool terminal, std::uint8_t erase, bool utf8, int answers_to)
    : fd_(fd), terminal_(terminal), decoder_(erase, utf8), answers_to_(answers_to) {}

// A continue or a resize. Continued in the background (bg), the program
// leaves the terminal to the shell and stops itself, as reading its keys
// there would stop it, so that the shell's fg (which continues only a
// stopped job) brings it back; it takes the terminal again, and repaints,
// only once it is continued in the foreground.
void Keyboard::on_wakeup() {
    bool resized = false;
    if (!take_repaint_request(resized)) return;
    resize_pending_ = resize_pending_ || resized;
    if (terminal_ && in_background(fd_)) {
        stop_in_background();
        return;
    }
    if (retake_) retake_();
    if (wakeup_) wakeup_(std::exchange(resize_pending_, false));
}

Keyboard Keyboard::of_standard_input(bool utf8, int answers_to,
                                     const std::vector<std::pair<std::string, Key>>& key_strings,
                                     bool line_feed_is_enter, std::vector<int> typed_codes) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios settings{};
    std::uint8_t erase = 0x7F;
    if (terminal && tcgetattr(STDIN_FILENO, &settings) == 0 && settings.c_cc[VERASE] != _POSIX_VDISABLE)
        erase = settings.c_cc[VERASE];
    Keyboard keyboard(STDIN_FILENO, terminal, erase, utf8, answers_to);
    for (const auto& [bytes, key] : key_strings) keyboard.decoder_.add_key_string(bytes, key);
    if (line_feed_is_enter) keyboard.decoder_.take_line_feed_as_enter();
    if (!typed_codes.empty()) keyboard.decoder_.take_typed_bytes_as(std::move(typed_codes));
    return keyboard;
}

bool Keyboard::read_more(int timeout_ms) {
    if (at_end_) return false;
    const auto woken = [this] { on_wakeup(); };
    if (!wait_readable(fd_, timeout_ms, woken)) return false;
    char buffer[kReadChunk];
    const ssize_t got = read_some(fd_, buffer, terminal_ ? 256 : sizeof buffer);
    if (got == 0) at_end_ = true;
    if (got <= 0) return false;
    if (terminal_) {
        const std::size_t typed_before = std::min(typed_before_, static_cast<std::size_t>(got));
        std::replace(buffer, buffer + typed_before, '\n', '\r');
        typed_before_ -= typed_before;
        decoder_.push(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else {
        bytes_.erase(0, taken_);
        taken_ = 0;
        bytes_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<Key> Keyboard::next_redirected(bool wait) {
    if (taken_ == bytes_.size() && !read_more(wait ? -1 : 0)) return std::nullopt;
    return key_for_byte(static_cast<std::uint8_t>(bytes_[taken_++]));
}

std::optional<Key> Keyboard::next_key() {
    if (auto key = std::exchange(unread_, std::nullopt)) return key;
    if (!terminal_) return next_redirected(true);
    for (;;) {
        if (auto key = decoded()) return key;
        if (decoder_.waiting_for_more()) {
            if (!read_more(kEscapeWaitMs)) {
                if (auto key = decoder_.expire()) return key;
                if (at_end_) return std::nullopt;
            }
            continue;
        }
        if (!read_more(-1) && at_end_) return std::nullopt;
    }
}

std::optional<Key> Keyboard::waiting_key() {
    if (auto key = std::exchange(unread_, std::nullopt)) return key;
    if (!terminal_) return next_redirected(false);
    if (auto key = decoded()) return key;
    if (!read_more(0)) return std::nullopt;
    return decoded();
}

// The cursor question is followed by the attributes question, which every
// terminal answers after the first: the wait ends with that answer, however
// long the link takes, and nothing of the answers is left behind for the
// next question or the shell.
std::optional<std::pair<int, int>> Keyboard::ask_cursor_position() {
    if (!terminal_ || questions_ == Questions::none) return std::nullopt;
    const bool fenced = questions_ == Questions::fenced;
    if (!write_all(answers_to_, fenced ? "\x1b[6n\x1b[c" : "\x1b[6n")) return std::nullopt;
    bool complete = false;
    const auto position = read_answers(fenced, complete);
    if (!complete) questions_ = position ? Questions::report_only : Questions::none;
    return position;
}

std::optional<std::pair<int, int>> Keyboard::read_answers(bool fenced, bool& complete) {
    std::string bytes;
    std::optional<std::pair<int, int>> position;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    complete = false;
    while (!complete) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= kAnswerWaitMs || !wait_readable(fd_, static_cast<int>(kAnswerWaitMs - elapsed), nullptr)) break;
        char buffer[256];
        const ssize_t got = read_some(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        while (const auto report = take_cursor_report(bytes)) position = report;
        complete = fenced ? take_attributes_answer(bytes) : position.has_value();
    }
    decoder_.push(bytes);  // keys typed meanwhile
    return position;
}

std::optional<Key> Keyboard::decoded() {
    const auto key = decoder_.next();
    return key ? std::optional<Key>(as_the_console_means(*key)) : key;
}

// The Linux console's keymap sends Ctrl-Left, Ctrl-Right and Ctrl-End as the
// plain keys; the kernel keeps which modifiers are held, and console
// programs ask it when such a key arrives. Any other terminal refuses the
// question, and is not asked again.
Key Keyboard::as_the_console_means(Key key) {
    if (!maybe_console_ || (key.name != KeyName::left && key.name != KeyName::right && key.name != KeyName::end))
        return key;
    char question = TIOCL_GETSHIFTSTATE;
    if (ioctl(fd_, TIOCLINUX, &question) != 0) {
        maybe_console_ = false;
        return key;
    }
    return (question & kConsoleCtrlHeld) != 0 ? with_ctrl_held(key) : key;
}

void Keyboard::discard_typeahead() {
    unread_.reset();
    typed_before_ = 0;
    if (!terminal_) return;
    tcflush(fd_, TCIFLUSH);
    decoder_.clear();
}

void pause_before_key_wait() {
    timespec pause{0, kKeyWaitPauseMs * 1000L * 1000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace ktrl
