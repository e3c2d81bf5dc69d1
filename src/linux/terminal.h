// The terminal as the operating system offers it: its mode, its size, what
// it can show, and writing to it without losing bytes to interruptions.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

#include "core/renderer.h"

namespace ktrl {

// Puts a terminal into the mode the utility reads keys in, and gives back
// exactly the settings it found. Safe to give back more than once.
class TerminalMode {
public:
    // Takes the terminal on `fd` if it is one; false when it is not.
    bool take(int fd);
    void give_back();
    void take_again();  // after a command ran with the terminal given back
private:
    // Keys one by one and unechoed; Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q as
    // keys, Enter as a carriage return. Applied with TCSANOW, never
    // TCSAFLUSH: keys typed before a question belong to it.
    termios raw_settings() const;

    int fd_ = -1;
    bool saved_ = false;
    bool taken_ = false;
    termios original_{};
};

struct TerminalSize {
    int rows;
    int columns;
};

std::optional<TerminalSize> terminal_size(int fd);

// What the locale and TERM say about the terminal: UTF-8 glyphs unless the
// locale's codeset is code page 437 itself, and the Linux console's own
// cursor sequences.
TerminalTraits detect_terminal_traits();

// Writes everything, going on after interruptions; a closed or failing
// output loses the rest silently. Returns the number of write() calls.
int write_all(int fd, std::string_view bytes);

// The controlling terminal for writing, or -1 when there is none.
int open_controlling_terminal();

}  // namespace ktrl
