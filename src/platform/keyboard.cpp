#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ktrl {

namespace {

constexpr int kKeyWaitPauseMs = 100;
// The rest of an escape sequence comes within this time of its first byte.
constexpr int kSequenceRestMs = 30;

bool wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeout_ms);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

bool read_byte(int fd, unsigned char& byte) {
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return true;
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

void pause_before_key_wait() {
    timespec pause{0, kKeyWaitPauseMs * 1000L * 1000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void discard_typeahead() {
    if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

void wait_for_any_key() {
    unsigned char byte = 0;
    if (!read_byte(STDIN_FILENO, byte) || byte != 0x1B) return;
    // A key that sends a sequence is one key: take the rest of it too, so
    // that it does not spill into whatever reads the terminal next.
    while (wait_readable(STDIN_FILENO, kSequenceRestMs) && read_byte(STDIN_FILENO, byte)) {
    }
}

}  // namespace ktrl
