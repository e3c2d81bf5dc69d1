#include "linux/terminal_device.h"

#include "linux/signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace ktrl {

bool TerminalMode::take(int fd) {
    if (!saved_) {
        if (tcgetattr(fd, &original_) != 0) return false;
        fd_ = fd;
        saved_ = true;
    }
    take_again();
    return true;
}

void TerminalMode::take_again() {
    if (!saved_) return;
    int queued = 0;
    queued_when_taken_ = ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
    termios raw = raw_settings();
    note_terminal_settings(fd_, original_, raw);
    note_terminal_taken(true);  // before the change: a signal then gives back too much, never too little
    if (tcsetattr(fd_, TCSANOW, &raw) == 0) taken_ = true;
}

bool TerminalMode::carriage_returns_became_line_feeds() const {
    return (original_.c_iflag & ICRNL) != 0 && (original_.c_iflag & (IGNCR | INLCR)) == 0;
}

termios TerminalMode::raw_settings() const {
    termios raw = original_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void TerminalMode::give_back() {
    if (!taken_) return;
    tcsetattr(fd_, TCSADRAIN, &original_);
    note_terminal_taken(false);
    taken_ = false;
}

std::optional<TerminalSize> terminal_size(int fd) {
    winsize size{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
    return TerminalSize{size.ws_row, size.ws_col};
}

bool write_all(int fd, std::string_view bytes) {
    if (fd < 0) return bytes.empty();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;  // EPIPE, EIO and the like: the rest is lost
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool line_feed_returns(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) != 0 && (settings.c_oflag & ONLCR) != 0;
}

bool in_background(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    return foreground > 0 && foreground != getpgrp();
}

void reserve_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

int open_controlling_terminal() { return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); }

void LinuxTerminalOutput::write(std::string_view bytes) {
    if (bytes.empty()) return;
    note_screen_changed();
    write_all(fd_, bytes);
}

void LinuxTerminalOutput::prepare_hand_back(std::string_view bytes) { note_terminal_output(fd_, bytes); }

}  // namespace ktrl
