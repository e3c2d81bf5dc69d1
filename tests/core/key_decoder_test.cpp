#include "core/key_decoder.h"

#include "core/cp437.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ktrl {
namespace {

Key k(KeyName name) { return Key{name, 0}; }

// Decodes the bytes either in one push or one byte per push, and collects the keys in order. The
// loop over expire at the end brings out what an unfinished sequence leaves, so a lone ESC gives
// its key here without a real wait.
std::vector<Key> decode_all(std::string_view bytes, bool byte_by_byte) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    const auto drain = [&] {
        while (auto key = decoder.next()) keys.push_back(*key);
    };
    if (byte_by_byte) {
        // Draining after each byte makes the decoder meet every prefix of a sequence with nothing
        // behind it, the hardest way for a read to be cut.
        for (char c : bytes) {
            decoder.push(std::string_view(&c, 1));
            drain();
        }
    } else {
        decoder.push(bytes);
        drain();
    }
    while (auto key = decoder.expire()) keys.push_back(*key);
    return keys;
}

// One sequence and the single key it must give; family is just the label printed when a check
// fails.
struct SequenceCase {
    const char* family;
    const char* bytes;
    Key key;
};

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, DecodeToOneKey) {
    const SequenceCase& c = GetParam();
    // Exactly one key is expected both ways. A decoder that gave up on a sequence too early would
    // let its tail through as typed characters, and the count would show it.
    for (bool byte_by_byte : {false, true}) {
        const auto keys = decode_all(c.bytes, byte_by_byte);
        ASSERT_EQ(keys.size(), 1u) << c.family;
        EXPECT_EQ(keys[0].name, c.key.name) << c.family;
        EXPECT_EQ(keys[0].code, c.key.code) << c.family;
    }
}

// In the xterm forms the number after the semicolon is the modifier: 2 is Shift, 3 is Alt and 5 is
// Ctrl, so 1;5D is Ctrl-Left and becomes word_left. A recognized sequence with no use in the
// editor gives either bell or none, and the two are kept apart here. Some literals are split after
// \x1b because a hex escape takes in all hex digits that follow: written together, \x1b and a
// would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Families, Sequences,
    ::testing::Values(
        // xterm, VTE, konsole; tmux and screen pass these on
        SequenceCase{"xterm left", "\x1b[D", k(KeyName::left)},
        SequenceCase{"a sequence that ends in @", "\x1b[2@", k(KeyName::none)},
        SequenceCase{"xterm right", "\x1b[C", k(KeyName::right)}, SequenceCase{"xterm up", "\x1b[A", k(KeyName::bell)},
        SequenceCase{"xterm down", "\x1b[B", k(KeyName::bell)},
        SequenceCase{"xterm app left", "\x1bOD", k(KeyName::left)},
        SequenceCase{"xterm home", "\x1b[H", k(KeyName::home)},
        SequenceCase{"xterm app home", "\x1bOH", k(KeyName::home)},
        SequenceCase{"xterm end", "\x1b[F", k(KeyName::end)}, SequenceCase{"xterm app end", "\x1bOF", k(KeyName::end)},
        SequenceCase{"xterm ctrl-left", "\x1b[1;5D", k(KeyName::word_left)},
        SequenceCase{"xterm ctrl-right", "\x1b[1;5C", k(KeyName::word_right)},
        SequenceCase{"xterm ctrl-end", "\x1b[1;5F", k(KeyName::erase_to_end)},
        SequenceCase{"xterm ctrl-home", "\x1b[1;5H", k(KeyName::bell)},
        SequenceCase{"xterm shift-left", "\x1b[1;2D", k(KeyName::none)},
        SequenceCase{"xterm alt-left", "\x1b[1;3D", k(KeyName::none)},
        SequenceCase{"xterm F1", "\x1bOP", k(KeyName::function)},
        SequenceCase{"xterm shift-F1", "\x1b[1;2P", k(KeyName::bell)},
        SequenceCase{"xterm F5", "\x1b[15~", k(KeyName::function)},
        SequenceCase{"xterm F12", "\x1b[24~", k(KeyName::function)},
        SequenceCase{"xterm ctrl-F5", "\x1b[15;5~", k(KeyName::bell)},
        SequenceCase{"xterm ctrl-pgup", "\x1b[5;5~", k(KeyName::bell)},
        SequenceCase{"xterm shift-tab", "\x1b[Z", k(KeyName::bell)},
        SequenceCase{"old konsole ctrl-left", "\x1bO5D", k(KeyName::word_left)},
        // VT220 keys
        SequenceCase{"vt220 ins", "\x1b[2~", k(KeyName::insert)}, SequenceCase{"vt220 del", "\x1b[3~", k(KeyName::del)},
        SequenceCase{"vt220 home", "\x1b[1~", k(KeyName::home)}, SequenceCase{"vt220 end", "\x1b[4~", k(KeyName::end)},
        SequenceCase{"vt220 pgup", "\x1b[5~", k(KeyName::bell)},
        SequenceCase{"vt220 pgdn", "\x1b[6~", k(KeyName::bell)},
        // rxvt
        SequenceCase{"rxvt home", "\x1b[7~", k(KeyName::home)}, SequenceCase{"rxvt end", "\x1b[8~", k(KeyName::end)},
        SequenceCase{"rxvt ctrl-end", "\x1b[8^", k(KeyName::erase_to_end)},
        SequenceCase{"rxvt ctrl-home", "\x1b[7^", k(KeyName::bell)},
        SequenceCase{"rxvt ctrl-left", "\x1bOd", k(KeyName::word_left)},
        SequenceCase{"rxvt ctrl-right", "\x1bOc", k(KeyName::word_right)},
        SequenceCase{"rxvt F1", "\x1b[11~", k(KeyName::function)},
        SequenceCase{"rxvt shift-F3", "\x1b[25~", k(KeyName::bell)},
        SequenceCase{"rxvt shift-ins", "\x1b[2$", k(KeyName::none)},
        SequenceCase{"rxvt shift-left", "\x1b[d", k(KeyName::none)},
        // Linux console
        SequenceCase{"linux F1", "\x1b[[A", k(KeyName::function)},
        SequenceCase{"linux F5", "\x1b[[E", k(KeyName::function)},
        SequenceCase{"linux shift-tab", "\x1b\t", k(KeyName::bell)},
        // Alt with a key, and the rest
        SequenceCase{"alt-a",
                     "\x1b"
                     "a",
                     k(KeyName::bell)},
        SequenceCase{"alt-5",
                     "\x1b"
                     "5",
                     k(KeyName::bell)},
        SequenceCase{"alt-=", "\x1b=", k(KeyName::bell)}, SequenceCase{"alt-comma", "\x1b,", k(KeyName::none)},
        SequenceCase{"lone esc", "\x1b", k(KeyName::erase_line)},
        SequenceCase{"mouse report", "\x1b[<0;10;5M", k(KeyName::none)},
        SequenceCase{"paste start", "\x1b[200~", k(KeyName::none)},
        SequenceCase{"backspace DEL", "\x7f", k(KeyName::backspace)},
        SequenceCase{"backspace BS", "\x08", k(KeyName::backspace)},
        SequenceCase{"ctrl-c", "\x03", k(KeyName::break_key)}, SequenceCase{"ctrl-t", "\x14", k(KeyName::key_line)},
        SequenceCase{"utf-8 e-acute", "\xc3\xa9", character_key(130)},
        SequenceCase{"utf-8 smiley", "\xe2\x98\xba", character_key(1)},
        SequenceCase{"utf-8 without a glyph", "\xe2\x82\xac", k(KeyName::bell)},
        SequenceCase{"broken utf-8", "\xc3", k(KeyName::none)}));

// Where the terminal sends scan codes, a NUL alone is Ctrl-2 once the wait
// is over, and with a byte after it the PC key of that scan code.
TEST(KeyDecoder, NulAloneIsCtrl2AndWithAScanCodeItsKey) {
    KeyDecoder decoder;
    decoder.take_scan_codes();
    decoder.push(std::string_view("\0", 1));
    EXPECT_FALSE(decoder.next().has_value());
    EXPECT_EQ(decoder.expire(), k(KeyName::bell));
    decoder.push(std::string_view("\0K\0s\0\x1e\0\x03\0L", 10));
    EXPECT_EQ(decoder.next(), k(KeyName::left));
    EXPECT_EQ(decoder.next(), k(KeyName::word_left));
    EXPECT_EQ(decoder.next(), k(KeyName::bell));  // Alt-A
    EXPECT_EQ(decoder.next(), k(KeyName::bell));  // Ctrl-2 as the PC sends it
    EXPECT_EQ(decoder.next(), k(KeyName::none));  // the keypad's 5
    EXPECT_FALSE(decoder.waiting_for_more());
}

// The PC's extended codes at the edges of each run the key table names:
// F1 to F10 (0x3B-0x44) are function keys; Shift, Ctrl and Alt with them
// (0x54-0x71) and with F11 and F12 (0x87-0x8C), Alt with the letters of
// each keyboard row (0x10-0x19, 0x1E-0x26, 0x2C-0x32) and Alt with a digit,
// minus or equals (0x78-0x83) sound the bell; the codes beside the runs
// are keys that give nothing.
TEST(KeyDecoder, ScanCodesAtTheEdgesOfEachRun) {
    const std::pair<unsigned char, KeyName> codes[] = {
        {0x3A, KeyName::none}, {0x3B, KeyName::function}, {0x44, KeyName::function}, {0x45, KeyName::none},
        {0x54, KeyName::bell}, {0x71, KeyName::bell},     {0x87, KeyName::bell},     {0x8C, KeyName::bell},
        {0x8D, KeyName::none}, {0x10, KeyName::bell},     {0x19, KeyName::bell},     {0x1A, KeyName::none},
        {0x1D, KeyName::none}, {0x1E, KeyName::bell},     {0x26, KeyName::bell},     {0x27, KeyName::none},
        {0x2B, KeyName::none}, {0x2C, KeyName::bell},     {0x32, KeyName::bell},     {0x33, KeyName::none},
        {0x78, KeyName::bell}, {0x83, KeyName::bell}};
    for (const auto& [code, name] : codes) {
        KeyDecoder decoder;
        decoder.take_scan_codes();
        const char bytes[] = {'\0', static_cast<char>(code)};
        decoder.push(std::string_view(bytes, 2));
        EXPECT_EQ(decoder.next(), k(name)) << "scan code " << int{code};
    }
}

// Where the entry names 0x7F as its Backspace, that is what it is, even where
// a PC keyboard's scan codes come and its 0x7F would be Ctrl-Backspace.
TEST(KeyDecoder, TheEntrysBackspaceByteOutweighsThePcKeyboards) {
    KeyDecoder decoder;
    decoder.take_scan_codes();
    decoder.push("\x7f");
    EXPECT_EQ(decoder.next(), character_key(0x7F));
    decoder.add_key_string("\x7f", Key{KeyName::backspace});
    decoder.push("\x7f");
    EXPECT_EQ(decoder.next(), k(KeyName::backspace));
}

// Elsewhere a NUL is Ctrl-2 at once, and the byte after it a key of its own.
TEST(KeyDecoder, NulIsCtrl2WhereNoScanCodesCome) {
    KeyDecoder decoder;
    decoder.push(std::string_view("\0K", 2));
    EXPECT_EQ(decoder.next(), k(KeyName::bell));
    EXPECT_EQ(decoder.next(), character_key('K'));
}

// Byte values in decimal: 29 is the same key as the left arrow, 5 the same as Ctrl-End. The last
// four come through as characters; whether a character may enter the line is settled later, and
// the line editor refuses 26.
TEST(KeyDecoder, ControlCharactersShareTheEditingKeys) {
    const struct {
        std::uint8_t byte;
        KeyName name;
    } cases[] = {
        {13, KeyName::enter},      {29, KeyName::left},      {28, KeyName::right},     {11, KeyName::home},
        {14, KeyName::end},        {2, KeyName::word_left},  {6, KeyName::word_right}, {5, KeyName::erase_to_end},
        {21, KeyName::erase_line}, {18, KeyName::insert},    {9, KeyName::tab},        {10, KeyName::line_feed},
        {7, KeyName::bell},        {12, KeyName::bell},      {30, KeyName::bell},      {31, KeyName::bell},
        {1, KeyName::character},   {26, KeyName::character}, {17, KeyName::character}, {19, KeyName::character}};
    for (const auto& c : cases) {
        KeyDecoder decoder;
        decoder.push(std::string(1, static_cast<char>(c.byte)));
        const auto key = decoder.next();
        ASSERT_TRUE(key.has_value()) << int(c.byte);
        EXPECT_EQ(key->name, c.name) << int(c.byte);
    }
}

// ESC alone is also the start of the longer sequences, so next has to hold it back. Only expire,
// called when nothing more has come, turns it into erase_line.
TEST(KeyDecoder, ALoneEscWaitsForTheTimeout) {
    KeyDecoder decoder;
    decoder.push("\x1b");
    EXPECT_FALSE(decoder.next().has_value());
    EXPECT_TRUE(decoder.waiting_for_more());
    EXPECT_EQ(decoder.expire(), k(KeyName::erase_line));
}

// The first read ends inside the parameters of Ctrl-Left. The second brings 5D, which completes
// the key, and an x that must come out as a key of its own.
TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey) {
    KeyDecoder decoder;
    decoder.push("\x1b[1;");
    EXPECT_FALSE(decoder.next().has_value());
    decoder.push("5Dx");
    EXPECT_EQ(decoder.next(), k(KeyName::word_left));
    EXPECT_EQ(decoder.next(), character_key('x'));
}

TEST(KeyDecoder, TheTerminalsEraseCharacterIsBackspace) {
    // The constructor's argument is the erase byte, and it goes before the built-in meaning: 0x15
    // is 21, which is erase_line in a decoder made without it.
    KeyDecoder decoder(0x15);  // a terminal set to erase with Ctrl-U
    decoder.push("\x15");
    EXPECT_EQ(decoder.next(), k(KeyName::backspace));
}

TEST(KeyDecoder, CodePageInputTakesBytesAsTheyAre) {
    // With false as the second argument the bytes are code page codes, not UTF-8. 0x82 is then
    // character 130, where a UTF-8 decoder would see a stray continuation byte.
    KeyDecoder decoder(0x7F, false);
    decoder.push("\x82\xfd\xfe");
    EXPECT_EQ(decoder.next(), character_key(0x82));
    EXPECT_EQ(decoder.next(), k(KeyName::none));  // 253 is taken as no key
    EXPECT_EQ(decoder.next(), character_key(0xFE));
}

// In another single-byte set each byte from 0x80 on is what the locale's
// table says, the first and the last included (KOI8-R's 0x80 and 0x81 are
// code page 437's 0xC4 and 0xB3, Latin-1's 0xFF its 0x98), and a byte the
// code page lacks is a bell.
TEST(KeyDecoder, TypedBytesAsTheTableSaysFromFirstToLast) {
    KeyDecoder decoder(0x7F, false);
    std::vector<int> codes(128, -1);
    codes[0x80 - 0x80] = 0xC4;
    codes[0x81 - 0x80] = 0xB3;
    codes[0xFF - 0x80] = 0x98;
    decoder.take_typed_bytes_as(codes);
    decoder.push("\x80\x81\xff\xfe");
    EXPECT_EQ(decoder.next(), character_key(0xC4));
    EXPECT_EQ(decoder.next(), character_key(0xB3));
    EXPECT_EQ(decoder.next(), character_key(0x98));
    EXPECT_EQ(decoder.next(), k(KeyName::bell));
}

TEST(KeyDecoder, AnOverlongSequenceIsDroppedWithoutEnteringItsBytes) {
    // The sequence is 155 bytes long before the z. How many keys the dropped part gives is left
    // open, so the loop below asks only that none of them is a character, and the z must still
    // arrive.
    const std::string bytes = "\x1b[" + std::string(100, '5') + ";" + std::string(50, '7') + "Dz";
    const auto keys = decode_all(bytes, false);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), character_key('z'));
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) EXPECT_NE(keys[i].name, KeyName::character);
}

TEST(KeyDecoder, AnOverlongSequenceEndsTheSameHoweverItArrives) {
    // Found by fuzzing: the cut of an overlong sequence depended on the read sizes.
    const std::string bytes =
        "\x1b"
        "O:" +
        std::string(40, '*') + "\x1b\x1b" + std::string(5, '\0') + "*\n";
    // The whole list of keys is compared, not just the last one, since a cut in a different place
    // would show in the keys before it. The line feed at the end must come through as itself.
    EXPECT_EQ(decode_all(bytes, true), decode_all(bytes, false));
    const auto keys = decode_all(bytes, false);
    EXPECT_EQ(keys.back(), k(KeyName::line_feed));
}

// F1 to F12 in their VT220 forms (ESC [ 11 ~ to ESC [ 24 ~, with the gaps
// at 16 and 22) do nothing; with Shift, Ctrl or Alt, as xterm sends them
// (ESC [ 15 ; 2 ~), they ring the bell. The gaps are no key at all.
TEST(KeyDecoder, FunctionKeysInTheirVt220FormsWithAndWithoutModifiers) {
    for (const int n : {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24}) {
        const std::string number = std::to_string(n);
        EXPECT_EQ(decode_all("\x1b[" + number + "~", false), std::vector<Key>{k(KeyName::function)}) << n;
        for (const char* modifier : {"2", "3", "5", "6"})
            EXPECT_EQ(decode_all("\x1b[" + number + ";" + modifier + "~", false), std::vector<Key>{k(KeyName::bell)})
                << n << ";" << modifier;
    }
    for (const int n : {10, 16, 22, 27, 30, 35})
        EXPECT_EQ(decode_all("\x1b[" + std::to_string(n) + ";2~", false), std::vector<Key>{k(KeyName::none)}) << n;
}

// Past the length a key can have, the rest of the sequence goes up to and
// with its final byte, intermediate and private bytes included; a control
// byte or an ESC ends it and is read as a key.
TEST(KeyDecoder, TheTailOfAnOverlongSequence) {
    const std::string overlong = "\x1b[" + std::string(40, '1');
    const struct {
        std::string tail;
        std::vector<Key> keys;  // what is read of it, other than no key
    } cases[] = {
        {" !/?<=>;:0~x", {character_key('x')}}, {"Ax", {character_key('x')}},      {"\r", {k(KeyName::enter)}},
        {"\x1b[D", {k(KeyName::left)}},         {"\x7f", {k(KeyName::backspace)}},
    };
    for (const auto& c : cases) {
        for (const bool byte_by_byte : {false, true}) {
            std::vector<Key> read;
            for (const Key& key : decode_all(overlong + c.tail, byte_by_byte))
                if (key.name != KeyName::none) read.push_back(key);
            EXPECT_EQ(read, c.keys) << ::testing::PrintToString(c.tail) << (byte_by_byte ? " byte by byte" : "");
        }
    }
}

// The carriage return cannot belong to a CSI sequence, so it ends the unfinished one. That gives
// the key none, and the return still counts as Enter; were it swallowed, the user's Enter would be
// lost.
TEST(KeyDecoder, AControlByteBreaksASequenceAndStaysAKey) {
    const auto keys = decode_all("\x1b[1\r", false);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], k(KeyName::none));
    EXPECT_EQ(keys[1], k(KeyName::enter));
}

TEST(KeyDecoder, SameKeysWhateverTheReadSizes) {
    // A fixed seed gives the same 300 strings in each run, so a failing round can be repeated by
    // its number.
    std::mt19937 random(42);
    // Parts of escape sequences, a plain letter, Enter, backspace and the two halves of a UTF-8
    // character; joined at random they form whole, broken and nested sequences.
    const char pieces[][8] = {"\x1b", "[", "O",  "1",    ";",    "5",    "~", "A",
                              "D",    "q", "\r", "\x7f", "\xc3", "\xa9", "^", "$"};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (int i = 0; i < 40; ++i) bytes += pieces[random() % std::size(pieces)];
        EXPECT_EQ(decode_all(bytes, true), decode_all(bytes, false)) << round;
    }
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// Every glyph of the code page typed as UTF-8 enters its code: the pictures
// of the control codes, the box drawing, the Greek letters and the rest. 253
// is no key at all.
TEST(KeyDecoder, EveryGlyphTypedAsUtf8EntersItsCode) {
    for (int code = 1; code < 256; ++code) {
        std::string bytes;
        append_utf8(cp437_to_unicode(static_cast<std::uint8_t>(code)), bytes);
        KeyDecoder decoder;
        decoder.push(bytes);
        const auto key = decoder.next();
        ASSERT_TRUE(key.has_value()) << code;
        // 253 must still give a key, the one named none; an empty result would already have failed
        // the check above.
        if (code == 253) {
            EXPECT_EQ(key->name, KeyName::none);
            continue;
        }
        if (code < 0x20 || code == 0x7F) continue;  // these bytes are control keys as they stand
        EXPECT_EQ(*key, character_key(static_cast<std::uint8_t>(code))) << code;
    }
    // The loop builds its input with cp437_to_unicode, so an error shared by both directions of
    // the mapping could pass it. These bytes are written out by hand and do not depend on that
    // function.
    KeyDecoder greek;
    greek.push("\xCE\xB1\xCE\xA3\xCF\x80");  // alpha, capital sigma, pi
    EXPECT_EQ(greek.next(), character_key(224));
    EXPECT_EQ(greek.next(), character_key(228));
    EXPECT_EQ(greek.next(), character_key(227));
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// A stray continuation byte, the lowest of them too, is no character.
TEST(KeyDecoder, AStrayContinuationByteEntersNothing) {
    // 0x80 and 0xBF are the two ends of the range of continuation bytes. Each gives one key named
    // none, which has to be fetched before the letter after it.
    for (const char* stray : {"\x80", "\xbf"}) {
        KeyDecoder decoder;
        decoder.push(std::string(stray) + "a");
        EXPECT_EQ(decoder.next(), Key{KeyName::none}) << int(static_cast<unsigned char>(stray[0]));
        EXPECT_EQ(decoder.next(), character_key('a'));
    }
}

// A character of four UTF-8 bytes that the code page lacks rings the bell,
// and the key after it is whole.
TEST(KeyDecoder, AFourByteCharacterIsOneKeyThatRingsTheBell) {
    KeyDecoder decoder;
    // 0xF0 opens a character of four bytes, which must be taken together: one bell, not four. The
    // literal is split so that the a does not become part of the hex escape before it.
    decoder.push(
        "\xF0\x9F\x98\x80"
        "a");
    EXPECT_EQ(decoder.next(), Key{KeyName::bell});
    EXPECT_EQ(decoder.next(), character_key('a'));
    EXPECT_FALSE(decoder.next().has_value());
}

// The terminal's own key strings come first, and a prefix of one waits.
TEST(KeyDecoder, TheEntrysKeyStringsComeFirst) {
    KeyDecoder decoder;
    decoder.add_key_string("\x1b[4h", Key{KeyName::insert});
    decoder.add_key_string("\x1b[P", Key{KeyName::del});
    decoder.push("\x1b[4");
    EXPECT_FALSE(decoder.next().has_value());
    decoder.push("h\x1b[Px\x1b[4~");
    EXPECT_EQ(decoder.next(), Key{KeyName::insert});
    EXPECT_EQ(decoder.next(), Key{KeyName::del});
    EXPECT_EQ(decoder.next(), character_key('x'));
    EXPECT_EQ(decoder.next(), Key{KeyName::end});  // the built-in forms still hold
    // A string of no built-in form waits too: a Wyse's F1 is ^A @ CR.
    decoder.add_key_string("\x01@\r", Key{KeyName::function});
    decoder.push("\x01");
    EXPECT_FALSE(decoder.next().has_value());
    decoder.push("@");
    EXPECT_FALSE(decoder.next().has_value());
    decoder.push("\r");
    EXPECT_EQ(decoder.next(), Key{KeyName::function});
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// What each terminal sends for the editing keys, as the terminal sends it
// with the keypad mode on, and the key it must be. PuTTY's and alacritty's
// differences come from the table of known keys the Linux layer adds.
struct TerminalKey {
    // Both the label in failure messages and the name by which decoder_for chooses its additions.
    const char* terminal;
    const char* bytes;
    KeyName key;
};

// Prepares a decoder as the named terminal needs it; a name without a branch here gets the
// built-in forms unchanged.
KeyDecoder decoder_for(std::string_view terminal) {
    KeyDecoder decoder;
    if (terminal == "putty") {
        // Without this addition \x1b[D is the plain left arrow, as the Linux console rows of the
        // table expect; an added string wins over the built-in form.
        decoder.add_key_string("\x1b[D", Key{KeyName::word_left});
        decoder.add_key_string("\x1b[C", Key{KeyName::word_right});
    }
    // Makes the byte 10 Enter, where a decoder without this call gives line_feed.
    if (terminal == "alacritty") decoder.take_line_feed_as_enter();
    return decoder;
}

class LinuxTerminalKeys : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(LinuxTerminalKeys, AreTheKeysTheySendFor) {
    KeyDecoder decoder = decoder_for(GetParam().terminal);
    decoder.push(GetParam().bytes);
    const auto key = decoder.next();
    ASSERT_TRUE(key.has_value()) << GetParam().terminal;
    EXPECT_EQ(key->name, GetParam().key) << GetParam().terminal << " " << ::testing::PrintToString(GetParam().bytes);
    EXPECT_FALSE(decoder.waiting_for_more());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinuxTerminalKeys,
    ::testing::Values(
        // xterm, and VTE, konsole, kitty and foot, which send its forms.
        TerminalKey{"xterm", "\x1bOD", KeyName::left}, TerminalKey{"xterm", "\x1bOC", KeyName::right},
        TerminalKey{"xterm", "\x1b[1;5D", KeyName::word_left}, TerminalKey{"xterm", "\x1b[1;5C", KeyName::word_right},
        TerminalKey{"xterm", "\x1bOH", KeyName::home}, TerminalKey{"xterm", "\x1bOF", KeyName::end},
        TerminalKey{"xterm", "\x1b[1;5F", KeyName::erase_to_end}, TerminalKey{"xterm", "\x1b[3~", KeyName::del},
        TerminalKey{"xterm", "\x1b[2~", KeyName::insert}, TerminalKey{"xterm", "\x1bOM", KeyName::enter},
        TerminalKey{"xterm", "\x7f", KeyName::backspace},
        // st: the same in application mode.
        TerminalKey{"st", "\x1bOD", KeyName::left}, TerminalKey{"st", "\x1b[1;5D", KeyName::word_left},
        TerminalKey{"st", "\x1b[4~", KeyName::end},
        // rxvt-unicode.
        TerminalKey{"urxvt", "\x1bOd", KeyName::word_left}, TerminalKey{"urxvt", "\x1bOc", KeyName::word_right},
        TerminalKey{"urxvt", "\x1b[7~", KeyName::home}, TerminalKey{"urxvt", "\x1b[8~", KeyName::end},
        TerminalKey{"urxvt", "\x1b[8^", KeyName::erase_to_end},
        // alacritty: its keypad Enter is a line feed.
        TerminalKey{"alacritty", "\n", KeyName::enter}, TerminalKey{"alacritty", "\x1b[1;5D", KeyName::word_left},
        // PuTTY in application cursor mode: Ctrl-arrows as CSI C and CSI D.
        TerminalKey{"putty", "\x1bOD", KeyName::left}, TerminalKey{"putty", "\x1b[D", KeyName::word_left},
        TerminalKey{"putty", "\x1b[C", KeyName::word_right}, TerminalKey{"putty", "\x1b[4~", KeyName::end},
        TerminalKey{"putty", "\x1b[1~", KeyName::home},
        // The Linux console: Ctrl-arrows arrive as the plain keys (the keyboard asks the console which modifiers are
        // held).
        TerminalKey{"linux", "\x1b[D", KeyName::left}, TerminalKey{"linux", "\x1b[1~", KeyName::home},
        TerminalKey{"linux", "\x1b[4~", KeyName::end}, TerminalKey{"linux", "\x1b[[A", KeyName::function}));

// Without the terminal that sends it for Enter, a line feed is Ctrl-J.
TEST(KeyDecoder, ALineFeedIsCtrlJElsewhere) {
    KeyDecoder decoder;
    decoder.push("\n");
    EXPECT_EQ(decoder.next()->name, KeyName::line_feed);
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// A run of plain characters taken at once is what next() gives one by one:
// it stops at a key, at the terminal's erase character, and at a byte that
// begins a key string of the terminal's.
TEST(KeyDecoder, CharactersTakenAtOnceStopAtAnyOtherKey) {
    KeyDecoder decoder('#');
    decoder.add_key_string("q\x01", Key{KeyName::del});
    decoder.push("ab\x1b[Dcd#eqz");
    std::string taken;
    EXPECT_EQ(decoder.take_characters(taken, 16), 2u);
    EXPECT_EQ(decoder.next(), Key{KeyName::left});
    EXPECT_EQ(decoder.take_characters(taken, 1), 1u);
    EXPECT_EQ(decoder.take_characters(taken, 16), 1u);
    EXPECT_EQ(decoder.take_characters(taken, 16), 0u);
    EXPECT_EQ(decoder.next(), Key{KeyName::backspace});
    EXPECT_EQ(decoder.take_characters(taken, 16), 1u);
    EXPECT_EQ(decoder.next(), character_key('q'));  // no key string after all
    EXPECT_EQ(decoder.take_characters(taken, 16), 1u);
    EXPECT_EQ(taken, "abcdez");
    EXPECT_FALSE(decoder.waiting_for_more());
}

}  // namespace
}  // namespace ktrl
