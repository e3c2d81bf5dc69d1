// Turns the bytes a terminal sends into keys. Pure: bytes and "the wait ran
// out" go in, keys come out, and the same bytes give the same keys whether
// they arrive one at a time or all at once.
//
// Understood: xterm and its followers (CSI and SS3 forms, the modifier
// parameter as in CSI 1;5D), VT220 keys (CSI n ~), rxvt (CSI n ^ and $ for
// Ctrl and Shift, SS3 a-d for Ctrl-arrows), the Linux console (CSI [ A-E for
// F1-F5), tmux and screen (which send xterm's forms). Alt with a key arrives
// as Esc before it. An unknown or broken sequence is a key that does
// nothing; its bytes never become characters. Where the terminal sends
// keys as a NUL and a PC scan code (ansi.sys and its kind, BBS clients in
// their PC keyboard mode), a NUL and the byte after it are one key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/key.h"

namespace ktrl {

class KeyDecoder {
public:
    // `erase` is the terminal's own erase character, Backspace as well;
    // `utf8` whether characters beyond ASCII arrive as UTF-8.
    explicit KeyDecoder(std::uint8_t erase = 0x7F, bool utf8 = true) : erase_(erase), utf8_(utf8) {}

    void push(std::string_view bytes);
    // The next whole key, or nothing while no key is complete.
    std::optional<Key> next();
    // The plain ASCII characters that wait, up to `most`, appended to
    // `into`, as next() would give them one by one; how many.
    std::size_t take_characters(std::string& into, std::size_t most);
    // The wait for the rest of a sequence ran out: what is pending becomes a
    // key (a lone Esc is the Esc key).
    std::optional<Key> expire();
    // Bytes wait that may still become part of a sequence.
    bool waiting_for_more() const { return start_ < bytes_.size(); }
    // Only the fuzz target asks: it holds the decoder to the bound on what
    // may wait, which the program itself has no use for.
    std::size_t pending_bytes() const { return bytes_.size() - start_; }
    void clear();
    // A sequence that the terminal's own description names for a key; it
    // is taken before the built-in forms. Of single bytes only what the
    // description makes of 0x08 and 0x7F is taken (Backspace or Del).
    void add_key_string(std::string bytes, Key key);
    // Room for that many, so that a whole entry's strings take one
    // allocation rather than a row of ever larger ones.
    void expect_key_strings(std::size_t count) { unplaced_key_strings_.reserve(count); }
    // Whether the last key came as an escape sequence, not as a byte of
    // its own (a Ctrl key) or a character.
    bool last_key_was_sequence() const { return last_was_sequence_; }
    // The terminal may send keys as a NUL and a scan code (an entry whose
    // key strings begin with a NUL says so too).
    void take_scan_codes() { scan_codes_ = true; }
    // The terminal sends a line feed for the keypad's Enter: it is Enter.
    void take_line_feed_as_enter() { line_feed_is_enter_ = true; }
    // Without UTF-8, what each byte from 0x80 on is as a code page 437 code
    // (-1: nothing that code page has, a bell); without this table the
    // bytes are the codes themselves.
    void take_typed_bytes_as(std::vector<int> codes) { typed_codes_ = std::move(codes); }

    static constexpr std::size_t kMaxSequence = 32;

private:
    std::optional<Key> decode_escape();
    std::optional<std::optional<Key>> decode_key_string(bool wait_over = false);
    std::optional<Key> decode_utf8();
    std::optional<Key> decode_scan_code();
    std::optional<Key> decode_lone_byte(unsigned char first);
    void skip_discarded_rest();
    bool is_plain_character(unsigned char byte) const;
    Key take(std::size_t count, Key result);

    // The key strings as a tree of their bytes, built as they are added, so
    // that a key costs the bytes it has rather than a look at every string.
    struct KeyStringNode {
        std::vector<std::pair<char, std::uint16_t>> next;  // byte, node
        std::optional<Key> key;                            // a whole string ends here
    };
    std::uint16_t child_of(std::uint16_t node, char byte) const;
    void place_key_strings();
    std::vector<KeyStringNode> key_string_nodes_{1};
    std::vector<std::pair<std::string, Key>> unplaced_key_strings_;  // added, not yet in the tree
    std::array<bool, 256> leads_key_string_{};                       // by first byte
    std::optional<Key> byte_keys_[2];                                // what the description makes of 0x08, 0x7F
    bool scan_codes_ = false;                                        // a NUL leads a key
    bool last_was_sequence_ = false;
    void advance(std::size_t count);
    // What waits to be taken.
    std::string_view buffer() const { return std::string_view(bytes_).substr(start_); }
    std::string bytes_;        // read, and taken up to start_
    std::size_t start_ = 0;    // taken from the front without moving the rest
    bool discarding_ = false;  // inside an overlong sequence, until its final byte
    std::uint8_t erase_;
    bool utf8_;
    bool line_feed_is_enter_ = false;
    std::vector<int> typed_codes_;
};

}  // namespace ktrl
