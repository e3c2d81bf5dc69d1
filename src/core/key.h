// The keys of the answer input, whatever sends them: a terminal's bytes and
// a redirected input's bytes are both decoded into these.
#pragma once

#include <cstdint>

namespace ktrl {

enum class KeyName : std::uint8_t {
    character,  // enters `code`
    enter,      // Ctrl-M
    backspace,  // Ctrl-H
    del,
    left,          // Ctrl-]
    right,         // Ctrl-backslash
    home,          // Ctrl-K
    end,           // Ctrl-N
    word_left,     // Ctrl-Left, Ctrl-B
    word_right,    // Ctrl-Right, Ctrl-F
    erase_to_end,  // Ctrl-End, Ctrl-E
    erase_line,    // Esc, Ctrl-U
    insert,        // Ins, Ctrl-R
    tab,           // Ctrl-I
    key_line,      // Ctrl-T
    break_key,     // Ctrl-C
    line_feed,     // Ctrl-J, Ctrl-Enter: nothing, but insert mode goes off
    function,      // F1 to F12: nothing
    bell,          // keys without a function that sound the bell
    none,          // keys that do nothing at all
};

struct Key {
    KeyName name = KeyName::none;
    std::uint8_t code = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key character_key(std::uint8_t code) { return Key{KeyName::character, code}; }

// The key as it is with Shift or Ctrl held, for a terminal that sends the
// modified keys as the plain ones (the Linux console's keymap): Ctrl-Left,
// Ctrl-Right and Ctrl-End, Ctrl-Home, Shift-Tab, the F-keys with Shift or
// Ctrl (Shift-F1 as F11).
Key with_modifiers_held(Key key, bool shift, bool ctrl);

// What one byte means as a key: the control characters that the editing
// keys share, every other byte a character. 127 is a character here (what
// Ctrl-Backspace enters); a terminal's decoder makes it Backspace instead.
Key key_for_byte(std::uint8_t byte);

}  // namespace ktrl
