#include "core/key.h"

namespace ktrl {

Key with_modifiers_held(Key key, bool shift, bool ctrl) {
    switch (key.name) {
        case KeyName::left: return ctrl ? Key{KeyName::word_left} : key;
        case KeyName::right: return ctrl ? Key{KeyName::word_right} : key;
        case KeyName::end: return ctrl ? Key{KeyName::erase_to_end} : key;
        case KeyName::home: return ctrl ? Key{KeyName::bell} : key;
        case KeyName::tab: return shift ? Key{KeyName::bell} : key;
        case KeyName::function: return shift || ctrl ? Key{KeyName::bell} : key;
        default: return key;
    }
}

Key key_for_byte(std::uint8_t byte) {
    switch (byte) {
        case 0: return Key{KeyName::none, 0};  // no key gives it; noise in a file
        case 2: return Key{KeyName::word_left};
        case 3: return Key{KeyName::break_key};
        case 5: return Key{KeyName::erase_to_end};
        case 6: return Key{KeyName::word_right};
        case 7: return Key{KeyName::bell};  // Ctrl-G
        case 8: return Key{KeyName::backspace};
        case 9: return Key{KeyName::tab};
        case 10: return Key{KeyName::line_feed};
        case 11: return Key{KeyName::home};
        case 12: return Key{KeyName::bell};  // Ctrl-L
        case 13: return Key{KeyName::enter};
        case 14: return Key{KeyName::end};
        case 18: return Key{KeyName::insert};
        case 20: return Key{KeyName::key_line};
        case 21:  // Ctrl-U
        case 27: return Key{KeyName::erase_line};
        case 28: return Key{KeyName::right};
        case 29: return Key{KeyName::left};
        case 30:                              // Ctrl-6
        case 31: return Key{KeyName::bell};   // Ctrl-minus
        case 253: return Key{KeyName::none};  // taken as no key at all
        // Control bytes not listed above, such as 1 and 4, also enter themselves as characters, as
        // do 128 to 255 except 253.
        default: return character_key(byte);
    }
}

}  // namespace ktrl
