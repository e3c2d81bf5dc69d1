#include "core/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/cp437.h"

namespace ktrl {

namespace {

constexpr char kEsc = '\x1b';

Key key(KeyName name) { return Key{name, 0}; }

bool is_final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

struct Sequence {
    std::vector<int> params;      // missing ones as 0
    bool private_marker = false;  // '<', '=', '>' or '?' first: not a key
    char final = 0;
};

int modifier_of(const Sequence& seq) { return seq.params.size() >= 2 && seq.params[1] > 1 ? seq.params[1] - 1 : 0; }

bool has_ctrl(int modifiers) { return (modifiers & 4) != 0; }

bool is_function_number(int n) { return (n >= 11 && n <= 15) || (n >= 17 && n <= 21) || n == 23 || n == 24; }

// Shift-F keys on rxvt and the Linux console: the numbers after F12.
bool is_shifted_function_number(int n) { return n == 25 || n == 26 || n == 28 || n == 29 || (n >= 31 && n <= 34); }

Key arrow(char final, int modifiers) {
    switch (final) {
        case 'A':
        case 'B': return key(KeyName::bell);  // Up, Down
        case 'C': return key(has_ctrl(modifiers) ? KeyName::word_right : modifiers ? KeyName::none : KeyName::right);
        case 'D': return key(has_ctrl(modifiers) ? KeyName::word_left : modifiers ? KeyName::none : KeyName::left);
        case 'H': return key(has_ctrl(modifiers) ? KeyName::bell : modifiers ? KeyName::none : KeyName::home);
        case 'F': return key(has_ctrl(modifiers) ? KeyName::erase_to_end : modifiers ? KeyName::none : KeyName::end);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':  // F1-F4
            return key(modifiers ? KeyName::bell : KeyName::function);
        case 'M': return key(KeyName::enter);  // keypad Enter
        case 'Z': return key(KeyName::bell);   // Shift-Tab
        default: return key(KeyName::none);
    }
}

// CSI n ~ (VT220), with xterm's modifier, and rxvt's n ^ (Ctrl) and n $ (Shift).
Key tilde_key(int n, int modifiers) {
    const bool ctrl = has_ctrl(modifiers);
    switch (n) {
        case 1:
        case 7: return key(ctrl ? KeyName::bell : modifiers ? KeyName::none : KeyName::home);
        case 4:
        case 8: return key(ctrl ? KeyName::erase_to_end : modifiers ? KeyName::none : KeyName::end);
        case 2: return key(modifiers ? KeyName::none : KeyName::insert);
        case 3: return key(modifiers ? KeyName::none : KeyName::del);
        case 5:
        case 6: return key(KeyName::bell);  // PgUp, PgDn, with or without Ctrl
        default: break;
    }
    if (is_function_number(n)) return key(modifiers ? KeyName::bell : KeyName::function);
    if (is_shifted_function_number(n)) return key(KeyName::bell);
    return key(KeyName::none);  // bracketed paste marks and the like
}

Key csi_key(const Sequence& seq) {
    if (seq.private_marker) return key(KeyName::none);
    const int first = seq.params.empty() ? 0 : seq.params[0];
    switch (seq.final) {
        case '~': return tilde_key(first, modifier_of(seq));
        case '^': return tilde_key(first, 4);
        case '@': return tilde_key(first, 5);  // rxvt Ctrl-Shift
        case '$': return tilde_key(first, 1);
        // rxvt's Shift-arrows
        case 'a':
        case 'b':
        case 'c':
        case 'd': return key(KeyName::none);
        default: return arrow(seq.final, modifier_of(seq));
    }
}

// The keypad in its application mode, which smkx sets on xterm's entry:
// SS3 j to y are * + , - . / and the digits, SS3 X is =, as VT100s send
// them and PuTTY does with NumLock on. A PC keypad has no comma: PuTTY
// sends its + where the VT100 had the comma, so SS3 l is + as well.
Key ss3_key(char final, int modifiers) {
    switch (final) {
        case 'a':
        case 'b': return key(KeyName::bell);  // rxvt Ctrl-Up, Ctrl-Down
        case 'c': return key(KeyName::word_right);
        case 'd': return key(KeyName::word_left);
        case 'X': return character_key('=');
        default: break;
    }
    if (final >= 'j' && final <= 'y') return character_key(static_cast<std::uint8_t>("*++-./0123456789"[final - 'j']));
    return arrow(final, modifiers);
}

// A PC keyboard's extended code, the byte after the NUL: the editing keys,
// F1 to F12, and the bell for the keys that the key table gives it (Alt
// with a letter, a digit, minus or equals among them); nothing for the rest.
Key scan_code_key(unsigned char code) {
    switch (code) {
        case 0x47: return key(KeyName::home);
        case 0x4F: return key(KeyName::end);
        case 0x4B: return key(KeyName::left);
        case 0x4D: return key(KeyName::right);
        case 0x52: return key(KeyName::insert);
        case 0x53: return key(KeyName::del);
        case 0x73: return key(KeyName::word_left);
        case 0x74: return key(KeyName::word_right);
        case 0x75: return key(KeyName::erase_to_end);
        case 0x85:
        case 0x86: return key(KeyName::function);  // F11, F12
        case 0x03:                                 // Ctrl-2
        case 0x0F:                                 // Shift-Tab
        case 0x48:                                 // Up
        case 0x49:                                 // PgUp
        case 0x50:                                 // Down
        case 0x51:                                 // PgDn
        case 0x72:                                 // Ctrl-PrtSc
        case 0x76:                                 // Ctrl-PgDn
        case 0x77:                                 // Ctrl-Home
        case 0x84: return key(KeyName::bell);      // Ctrl-PgUp
        default: break;
    }
    if (code >= 0x3B && code <= 0x44) return key(KeyName::function);  // F1-F10
    const bool modified_function = (code >= 0x54 && code <= 0x71) || (code >= 0x87 && code <= 0x8C);
    const bool alt_letter =
        (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) || (code >= 0x2C && code <= 0x32);
    const bool alt_digit_minus_equals = code >= 0x78 && code <= 0x83;
    return key(modified_function || alt_letter || alt_digit_minus_equals ? KeyName::bell : KeyName::none);
}

// Alt with a key: the bell for letters, digits, minus and equals, else nothing.
Key alt_key(unsigned char c) {
    if (c == '\t') return key(KeyName::bell);  // Shift-Tab on the Linux console
    if (std::isalnum(c) || c == '-' || c == '=') return key(KeyName::bell);
    return key(KeyName::none);
}

}  // namespace

void KeyDecoder::push(std::string_view bytes) {
    bytes_.erase(0, start_);
    start_ = 0;
    bytes_.append(bytes);
}

void KeyDecoder::clear() {
    bytes_.clear();
    start_ = 0;
    discarding_ = false;
}

void KeyDecoder::advance(std::size_t count) {
    start_ += count;
    if (start_ >= bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
}

Key KeyDecoder::take(std::size_t count, Key result) {
    last_was_sequence_ = buffer()[0] == kEsc;
    advance(count);
    return result;
}

bool KeyDecoder::is_plain_character(unsigned char byte) const {
    return byte >= 0x20 && byte < 0x7F && byte != erase_ && !leads_key_string_[byte];
}

std::size_t KeyDecoder::take_characters(std::string& into, std::size_t most) {
    if (discarding_) return 0;
    const std::string_view waiting = buffer();
    std::size_t count = 0;
    while (count < most && count < waiting.size() && is_plain_character(static_cast<unsigned char>(waiting[count])))
        ++count;
    if (count == 0) return 0;
    into.append(waiting.substr(0, count));
    last_was_sequence_ = false;
    advance(count);
    return count;
}

// The rest of an overlong sequence: its parameters and its final byte go;
// anything else ends it and stays.
void KeyDecoder::skip_discarded_rest() {
    while (discarding_ && !buffer().empty()) {
        const auto c = static_cast<unsigned char>(buffer()[0]);
        if (c >= 0x20 && c <= 0x3F) {
            advance(1);
            continue;
        }
        if (is_final_byte(c)) advance(1);
        discarding_ = false;
    }
}

std::optional<Key> KeyDecoder::next() {
    skip_discarded_rest();
    if (buffer().empty()) return std::nullopt;
    const auto first = static_cast<unsigned char>(buffer()[0]);
    // The common case first, a character that begins no key string: what
    // a paste is made of.
    if (is_plain_character(first)) return take(1, character_key(first));
    if (first == kEsc) return decode_escape();
    // The terminal's own keys first, whatever byte they begin with.
    if (auto known = decode_key_string()) return *known;
    return decode_lone_byte(first);
}

// A byte that begins no sequence the decoder knows.
std::optional<Key> KeyDecoder::decode_lone_byte(unsigned char first) {
    if (first == 0x08 && byte_keys_[0]) return take(1, *byte_keys_[0]);
    if (first == 0x7F && byte_keys_[1]) return take(1, *byte_keys_[1]);
    // A PC keyboard, which DOS-style terminals send as a NUL and a scan
    // code, gives 0x08 for Backspace and 0x7F for Ctrl-Backspace, whatever
    // the tty's erase character: the character 127.
    if (first == 0x7F && scan_codes_) return take(1, character_key(0x7F));
    if (first == erase_ || first == 0x7F || first == 0x08) return take(1, key(KeyName::backspace));
    if (first == 0 && scan_codes_) return decode_scan_code();
    if (first == 0) return take(1, key(KeyName::bell));  // Ctrl-2
    if (first == '\n' && line_feed_is_enter_) return take(1, key(KeyName::enter));
    if (first >= 0x80 && utf8_) return decode_utf8();
    if (first >= 0x80 && typed_codes_.size() == 0x80) {
        const int code = typed_codes_[first - 0x80];
        return take(1, code < 0 ? key(KeyName::bell) : character_key(static_cast<std::uint8_t>(code)));
    }
    return take(1, key_for_byte(first));
}

namespace {

// A CSI or SS3 sequence read from its third byte on: its parameters and
// final byte, and where it ends (the final byte's index, or the byte that
// broke it).
struct Scan {
    enum class Outcome { incomplete, broken, overlong, complete };
    Outcome outcome = Outcome::incomplete;
    Sequence sequence;
    std::size_t end = 0;
};

Scan scan_sequence(std::string_view bytes, unsigned char introducer) {
    Scan scan;
    Sequence& seq = scan.sequence;
    int value = 0;
    bool any_digit = false;
    std::size_t i = 2;
    for (; i < bytes.size() && i < KeyDecoder::kMaxSequence; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), 9999);
            any_digit = true;
        } else if (c == ';' || c == ':') {
            seq.params.push_back(value);
            value = 0;
            any_digit = false;
        } else if (c >= 0x3C && c <= 0x3F) {
            seq.private_marker = true;
        } else if (c == '$' && introducer == '[') {
            seq.final = '$';  // rxvt's Shift keys end in it
            break;
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes: no key uses them
        } else if (is_final_byte(c)) {
            seq.final = static_cast<char>(c);
            break;
        } else {
            scan.outcome = Scan::Outcome::broken;
            scan.end = i;
            return scan;
        }
    }
    scan.end = i;
    if (seq.final == 0) {
        scan.outcome = i < KeyDecoder::kMaxSequence ? Scan::Outcome::incomplete : Scan::Outcome::overlong;
        return scan;
    }
    if (any_digit || !seq.params.empty()) seq.params.push_back(value);
    scan.outcome = Scan::Outcome::complete;
    return scan;
}

}  // namespace

std::uint16_t KeyDecoder::child_of(std::uint16_t node, char byte) const {
    for (const auto& [next_byte, child] : key_string_nodes_[node].next)
        if (next_byte == byte) return child;
    return 0;
}

void KeyDecoder::add_key_string(std::string bytes, Key key) {
    if (bytes == "\x08" || bytes == "\x7f") {
        if (key.name != KeyName::backspace && key.name != KeyName::del) return;
        auto& meaning = byte_keys_[bytes[0] == 0x08 ? 0 : 1];
        if (!meaning) meaning = key;
        return;
    }
    if (bytes.size() < 2 || bytes.size() > kMaxSequence) return;
    if (bytes[0] == '\0') scan_codes_ = true;
    leads_key_string_[static_cast<unsigned char>(bytes[0])] = true;
    unplaced_key_strings_.emplace_back(std::move(bytes), key);
}

// The tree is built when the first key is decoded, not at the start: the
// first screen is drawn before any key can be.
void KeyDecoder::place_key_strings() {
    for (const auto& [bytes, key] : unplaced_key_strings_) {
        std::uint16_t node = 0;
        for (const char byte : bytes) {
            std::uint16_t child = child_of(node, byte);
            if (child == 0) {
                child = static_cast<std::uint16_t>(key_string_nodes_.size());
                key_string_nodes_[node].next.emplace_back(byte, child);
                key_string_nodes_.emplace_back();
            }
            node = child;
        }
        // Two keys given one string: the first named keeps it.
        if (!key_string_nodes_[node].key) key_string_nodes_[node].key = key;
    }
    unplaced_key_strings_.clear();
    unplaced_key_strings_.shrink_to_fit();
}

// A key string of the terminal's: the key of the longest one the buffer
// begins with (an entry may name one key's string as the start of
// another's); nothing yet while the buffer could still become a longer one,
// unless the wait for it is over; and no answer when it is none of them.
std::optional<std::optional<Key>> KeyDecoder::decode_key_string(bool wait_over) {
    if (!unplaced_key_strings_.empty()) place_key_strings();
    std::uint16_t node = 0;
    std::optional<Key> longest;
    std::size_t longest_size = 0;
    std::size_t walked = 0;
    while (walked < buffer().size()) {
        node = child_of(node, buffer()[walked]);
        if (node == 0) break;
        ++walked;
        if (key_string_nodes_[node].key) {
            longest = key_string_nodes_[node].key;
            longest_size = walked;
        }
    }
    const bool could_become_longer = node != 0 && walked == buffer().size() && !key_string_nodes_[node].next.empty();
    if (could_become_longer && !wait_over) return std::optional<Key>{};
    if (longest) return take(longest_size, *longest);
    return std::nullopt;
}

// A NUL and a scan code; a NUL alone waits for its code.
std::optional<Key> KeyDecoder::decode_scan_code() {
    if (buffer().size() < 2) return std::nullopt;
    return take(2, scan_code_key(static_cast<unsigned char>(buffer()[1])));
}

std::optional<Key> KeyDecoder::decode_escape() {
    if (auto known = decode_key_string()) return *known;
    if (buffer().size() < 2) return std::nullopt;
    const auto second = static_cast<unsigned char>(buffer()[1]);
    if (second == kEsc) return take(1, key(KeyName::erase_line));
    if (second != '[' && second != 'O') return take(2, alt_key(second));

    if (second == '[' && buffer().size() > 2 && buffer()[2] == '[') {  // Linux console F1-F5
        if (buffer().size() < 4) return std::nullopt;
        return take(4, key(KeyName::function));
    }
    const Scan scan = scan_sequence(buffer(), second);
    switch (scan.outcome) {
        case Scan::Outcome::incomplete: return std::nullopt;
        // A control byte inside a sequence breaks it; the byte stays.
        case Scan::Outcome::broken: return take(scan.end, key(KeyName::none));
        case Scan::Outcome::overlong: discarding_ = true; return take(kMaxSequence, key(KeyName::none));
        case Scan::Outcome::complete: break;
    }
    const Sequence& seq = scan.sequence;
    const std::size_t length = scan.end + 1;
    if (second == 'O') {
        // Old konsole puts the modifier alone before the final: SS3 5 D.
        const int modifiers = seq.params.empty() ? 0 : std::max(seq.params.back() - 1, 0);
        return take(length, ss3_key(seq.final, modifiers));
    }
    return take(length, csi_key(seq));
}

std::optional<Key> KeyDecoder::decode_utf8() {
    const auto first = static_cast<unsigned char>(buffer()[0]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (length == 1) return take(1, key(KeyName::none));  // a stray continuation byte
    if (buffer().size() < length) {
        for (std::size_t i = 1; i < buffer().size(); ++i)
            if ((static_cast<unsigned char>(buffer()[i]) & 0xC0) != 0x80) return take(i, key(KeyName::none));
        return std::nullopt;
    }
    char32_t code_point = first & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(buffer()[i]);
        if ((c & 0xC0) != 0x80) return take(i, key(KeyName::none));
        code_point = (code_point << 6) | (c & 0x3F);
    }
    const auto code = unicode_to_cp437(code_point);
    // A typed glyph enters its code, the pictures of control codes included;
    // one that code page 437 lacks is refused aloud, not dropped unheard.
    if (!code) return take(length, key(KeyName::bell));
    if (*code == 253) return take(length, key(KeyName::none));
    return take(length, character_key(*code));
}

std::optional<Key> KeyDecoder::expire() {
    if (auto ready = next()) return ready;
    if (buffer().empty()) return std::nullopt;
    if (auto known = decode_key_string(true); known && *known) return *known;
    if (buffer().size() == 1 && buffer()[0] == kEsc) return take(1, key(KeyName::erase_line));
    if (buffer().size() == 1 && buffer()[0] == '\0') return take(1, key(KeyName::bell));  // Ctrl-2, no DOS key
    // A sequence or character cut short: a key that does nothing.
    return take(buffer().size(), key(KeyName::none));
}

}  // namespace ktrl
