// What the terminal can do, from its terminfo entry (ncurses' libtinfo), with
// what is known of terminals whose entries understate them, and the
// locale's character set.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/key.h"
#include "core/terminal_capabilities.h"
#include "system/environment.h"

namespace ktrl {

struct TerminalDescription {
    // The colour and move tables are the entry's, or empty where it has none.
    TerminalCapabilities capabilities{TerminalCapabilities::WithoutTables{}};
    // A line feed is the keypad's Enter there (alacritty), not Ctrl-J.
    bool line_feed_is_enter = false;
    // A NUL may lead a PC scan code there (a BBS client's PC keyboard mode).
    bool scan_codes = false;
    // For a single-byte character set other than code page 437: the code
    // page 437 code of each byte from 0x80 on that the terminal sends, -1
    // for none. Empty where bytes are UTF-8 or code page 437 itself.
    std::vector<int> typed_codes;
    // Why the program cannot draw on it; empty when it can.
    std::string refusal;
    // The refusal is for the window's size alone: a larger window mends it.
    bool refused_as_too_small = false;
};

// The terminal on `fd`, of the type that TERM in `environment` names, with
// what COLORTERM, NO_COLOR, TMUX, VTE_VERSION and the locale's variables
// there tell of it. The terminal library itself finds the entries where
// TERMINFO, TERMINFO_DIRS and HOME in the program's real environment say.
TerminalDescription describe_terminal(int fd, Environment& environment);

// The glyphs of the character set of the locale that `environment` names,
// for text written where no terminal is set up (the entry's line-drawing
// set is not at hand).
TerminalCapabilities locale_glyphs(Environment& environment);

// The key strings of the entry set up last, with the keys they are: those
// the entry names for the editing keys, then those that terminals of its
// kind send otherwise.
std::vector<std::pair<std::string, Key>> terminal_key_strings();

// A name from the environment as a message may show it: bytes outside
// printable ASCII (and the backslash) as \xNN, so that a TERM holding
// escape sequences cannot act on the terminal that shows the message.
std::string printable(std::string_view text);

}  // namespace ktrl
