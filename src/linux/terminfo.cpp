#include "linux/terminfo.h"

namespace {
// Named before term.h comes in: it makes "bell" a capability of its own.
constexpr ktrl::KeyName kBellKey = ktrl::KeyName::bell;
}  // namespace

#include <dlfcn.h>
#include <langinfo.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>

#include "core/cp437.h"
#include "linux/terminal_device.h"

// term.h names each standard capability by a macro that reads the entry's
// own table, which tigetstr() would search for by name; lines and columns
// are no use here and would hide names of the code.
#undef lines
#undef columns
#undef cur_term
#define cur_term (::ktrl::loaded_entry())

namespace ktrl {

namespace {

// libtinfo, opened the first time a terminal is to be described: a run that
// draws on none (answers from a file, text to a file) neither loads nor
// relocates it, which costs more than the rest of such a run.
struct Terminfo {
    decltype(&::setupterm) setupterm = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::tigetnum) tigetnum = nullptr;
    decltype(&::tigetflag) tigetflag = nullptr;
    decltype(&::tiparm) tiparm = nullptr;
    TERMINAL** entry = nullptr;  // the library's cur_term
    std::string error;           // why it could not be opened
};

template <typename Function>
void find_symbol(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && error.empty()) error = std::string("it has no ") + name;
}

Terminfo open_terminfo() {
    Terminfo terminfo;
    // Where the build found it first, which spares the loader its search of
    // the library cache; then by name, wherever the system keeps it.
    void* library = dlopen(KTRL_TINFO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) library = dlopen(KTRL_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        terminfo.error = why != nullptr ? why : "it was not found";
        return terminfo;
    }
    find_symbol(library, "setupterm", terminfo.setupterm, terminfo.error);
    find_symbol(library, "tigetstr", terminfo.tigetstr, terminfo.error);
    find_symbol(library, "tigetnum", terminfo.tigetnum, terminfo.error);
    find_symbol(library, "tigetflag", terminfo.tigetflag, terminfo.error);
    find_symbol(library, "tiparm", terminfo.tiparm, terminfo.error);
    find_symbol(library, "cur_term", terminfo.entry, terminfo.error);
    if (!terminfo.error.empty()) terminfo.entry = nullptr;
    return terminfo;
}

const Terminfo* opened = nullptr;

// The library, opened now if it was not; its entry is null where it could
// not be opened.
const Terminfo& terminfo() {
    static const Terminfo library = open_terminfo();
    opened = &library;
    return library;
}

// The entry set up last, or none: the capability macros of term.h read it.
TERMINAL* loaded_entry() { return opened != nullptr && opened->entry != nullptr ? *opened->entry : nullptr; }

// The cursor addressing the renderer sends; an entry with another has a
// terminal the program cannot drive.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";
constexpr std::string_view kAnsiScrollArea = "\x1b[%i%p1%d;%p2%dr";

// An entry marks a capability it cancels with (char*)-1, and tigetstr()
// answers so for a name that is not a string capability.
const char* present(const char* value) {
    return value == nullptr || value == reinterpret_cast<const char*>(-1)  // NOLINT(performance-no-int-to-ptr)
               ? nullptr
               : value;
}

// A capability outside the standard set (an extension such as Ss or kLFT5).
const char* string_capability(const char* name) { return present(terminfo().tigetstr(name)); }

// A capability without its padding ("$<5>"), which is for terminals on slow
// lines and no part of the sequence.
std::string without_padding(std::string_view capability) {
    if (capability.find("$<") == std::string_view::npos) return std::string(capability);
    std::string plain;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability.compare(i, 2, "$<") == 0) {
            const std::size_t end = capability.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        plain += capability[i];
    }
    return plain;
}

bool extended_flag(const char* name) { return terminfo().tigetflag(name) == 1; }

bool environment_set(Environment& environment, std::string_view name) {
    const std::optional<std::string> value = environment.value(name);
    return value && !value->empty();
}

// Terminals known to take more than their entries say, by the family name
// that begins TERM (followed by nothing, or by anything but a letter:
// "xterm-256color", "screen.xterm", "linux2.6", not "xtermc").
//   shapes:      the cursor shapes that the entries leave out (DECSCUSR,
//                CSI n SP q; the Linux console's CSI ? n c);
//   sgr_bright:  the bright colours as SGR 90-97 (aixterm's) though the
//                entry has eight colours. Elsewhere, on the PC-style ANSI
//                terminals (the DOS ANSI driver and the BBS clients that
//                follow it, the SCO and BSD consoles), bright is bold;
//   enter_lf:    the keypad's Enter sends a line feed;
//   scan_codes:  the names BBS clients give, whose PC keyboard mode sends
//                keys as a NUL and a scan code, as the DOS ANSI driver does.
struct KnownFamily {
    std::string_view name;
    CursorShapes shapes = CursorShapes::none;
    bool sgr_bright = false;
    bool enter_lf = false;
    bool scan_codes = false;
};

constexpr KnownFamily kKnownFamilies[] = {
    {"xterm", CursorShapes::decscusr, true},
    {"aixterm", CursorShapes::none, true},
    {"rxvt-unicode", CursorShapes::decscusr, true},
    {"rxvt", CursorShapes::none, true},
    {"linux", CursorShapes::linux_console, true},
    {"screen", CursorShapes::none, true},
    {"tmux", CursorShapes::decscusr, true},
    {"vte", CursorShapes::decscusr, true},
    {"gnome", CursorShapes::decscusr, true},
    {"konsole", CursorShapes::decscusr, true},
    {"putty", CursorShapes::none, true},
    {"kitty", CursorShapes::decscusr, true},
    {"alacritty", CursorShapes::decscusr, true, true},
    {"foot", CursorShapes::decscusr, true},
    {"st", CursorShapes::decscusr, true},
    {"ansi", CursorShapes::none, false, false, true},
    {"pcansi", CursorShapes::none, false, false, true},
    {"syncterm", CursorShapes::none, false, false, true},
};

KnownFamily known_family(std::string_view term) {
    for (const KnownFamily& family : kKnownFamilies) {
        if (!term.starts_with(family.name)) continue;
        if (term.size() == family.name.size() ||
            std::isalpha(static_cast<unsigned char>(term[family.name.size()])) == 0)
            return family;
    }
    return {};
}

// The cursor shapes: the Linux console's own, DECSCUSR where the entry has
// Ss or the terminal is known to take it, tmux and VTE told also by their
// variables.
CursorShapes cursor_shapes(const KnownFamily& family, Environment& environment) {
    if (family.shapes == CursorShapes::linux_console) return CursorShapes::linux_console;
    if (string_capability("Ss") != nullptr || family.shapes == CursorShapes::decscusr ||
        environment_set(environment, "TMUX") || environment_set(environment, "VTE_VERSION"))
        return CursorShapes::decscusr;
    return CursorShapes::none;
}

// A string capability as the entry gives it, padding left out; empty where
// it has none.
std::string entry_string(const char* capability) {
    const char* value = present(capability);
    return value == nullptr ? std::string() : without_padding(value);
}

// A parametrised capability instantiated for its parameters.
std::string instantiated(const char* capability, int first, int second = 0) {
    const char* text = terminfo().tiparm(capability, first, second);
    return text == nullptr ? std::string() : without_padding(text);
}

std::string instantiated_colour(const std::string& form, int number) { return instantiated(form.c_str(), number); }

// The entry's colour strings for each PC colour: setaf and setab, which
// number colours as ANSI does, else setf and setb, which number them as the
// PC does. Bright colours are the entry's own where it has sixteen or more,
// else the normal colours with the entry's bold. False where the entry
// cannot set both colours.
bool read_colour_strings(TerminalCapabilities& capabilities) {
    const char* foreground = present(set_a_foreground);
    const char* background = present(set_a_background);
    const bool ansi_numbers = foreground != nullptr && background != nullptr;
    if (!ansi_numbers) {
        foreground = present(set_foreground);
        background = present(set_background);
    }
    if (foreground == nullptr || background == nullptr) return false;
    ColourStrings::Forms forms{foreground, background, {}, {}, instantiated_colour};
    for (int pc = 0; pc < 8; ++pc) {
        const auto index = static_cast<std::size_t>(pc);
        const int number = ansi_numbers ? kAnsiOfPc[index] : pc;
        forms.background_numbers[index] = number;
        forms.foreground_numbers[index] = number;
        forms.foreground_numbers[index + 8] = max_colors >= 16 ? number + 8 : number;
    }
    if (max_colors < 16 && entry_string(enter_bold_mode) == "\x1b[1m")
        capabilities.bright_with = "\x1b[1m";  // a bold of another kind shows no brightness
    capabilities.colour_strings = ColourStrings(std::move(forms));
    return true;
}

ColourDepth colour_depth(Environment& environment) {
    if (environment_set(environment, "NO_COLOR") || max_colors < 8) return ColourDepth::none;
    const std::string value = environment.value("COLORTERM").value_or("");
    if (value == "truecolor" || value == "24bit" || extended_flag("RGB") || extended_flag("Tc"))
        return ColourDepth::direct;
    return ColourDepth::sixteen;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What stands in for a glyph that the character set lacks.
char stand_in(char32_t code_point) {
    if (code_point >= 0x2500 && code_point <= 0x257F) {  // box drawing
        if (code_point == 0x2500 || code_point == 0x2550) return '-';
        if (code_point == 0x2502 || code_point == 0x2551) return '|';
        return '+';
    }
    if (code_point >= 0x2580 && code_point <= 0x259F) return '#';  // blocks and shades
    return '?';
}

// The glyphs of the alternate character set, by the VT100 letter that its
// acsc capability maps to the terminal's own.
constexpr std::pair<char32_t, char> kAlternateGlyphs[] = {{0x2500, 'q'}, {0x2502, 'x'}, {0x250C, 'l'}, {0x2510, 'k'},
                                                          {0x2514, 'm'}, {0x2518, 'j'}, {0x251C, 't'}, {0x2524, 'u'},
                                                          {0x252C, 'w'}, {0x2534, 'v'}, {0x253C, 'n'}, {0x2588, '0'},
                                                          {0x2592, 'a'}, {0x2264, 'y'}, {0x2265, 'z'}, {0x03C0, '{'}};

// The byte of a box or block glyph in the entry's alternate character set,
// if it has the glyph and the sequences that switch to it and back.
std::optional<char> alternate_glyph(char32_t code_point) {
    if (cur_term == nullptr) return std::nullopt;  // the entry is not read yet
    const char* pairs = present(acs_chars);
    if (pairs == nullptr || present(enter_alt_charset_mode) == nullptr || present(exit_alt_charset_mode) == nullptr)
        return std::nullopt;
    for (const auto& [glyph, letter] : kAlternateGlyphs) {
        if (glyph != code_point) continue;
        for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2)
            if (p[0] == letter) return p[1];
    }
    return std::nullopt;
}

// The bytes of each code in a single-byte character set other than code
// page 437: its own byte where the set has the glyph (never a C1 control),
// a box or block glyph from the terminal's alternate set where it has one,
// else an ASCII stand-in. Read with the user's locale in force.
void fill_glyph_table(TerminalCapabilities& capabilities) {
    std::vector<std::string>& table = capabilities.glyph_table;
    std::vector<bool>& alternate = capabilities.glyph_in_alternate_set;
    table.assign(256, std::string());
    alternate.assign(256, false);
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        const char32_t code_point = cp437_to_unicode(static_cast<std::uint8_t>(code));
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(code_point), &state);
        const auto byte = static_cast<unsigned char>(bytes[0]);
        if (code_point >= 0x20 && code_point < 0x7F) {
            table[index] = std::string(1, static_cast<char>(code_point));
        } else if (length == 1 && byte >= 0xA0) {
            table[index] = std::string(1, static_cast<char>(byte));
        } else if (const auto line = alternate_glyph(code_point)) {
            table[index] = std::string(1, *line);
            alternate[index] = true;
        } else {
            table[index] = std::string(1, code == 0 ? ' ' : stand_in(code_point));
        }
    }
    if (cur_term != nullptr && present(enter_alt_charset_mode) && present(exit_alt_charset_mode)) {
        capabilities.alternate_set_on = without_padding(present(enter_alt_charset_mode));
        capabilities.alternate_set_off = without_padding(present(exit_alt_charset_mode));
    }
}

// The locale the environment names for characters, as setlocale() with
// an empty name would find it (the first of these that is set and not
// empty); the locale is then set by this name, so that the two agree.
std::string character_locale(Environment& environment) {
    for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (std::optional<std::string> value = environment.value(name); value && !value->empty()) return *value;
    return "C";
}

bool named_ascii(std::string_view locale) { return locale == "C" || locale == "POSIX"; }

// Locales whose character set their name tells as UTF-8. Loading a locale
// costs more of the start than drawing the screen does.
bool named_utf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string codeset = upper(std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1)));
    std::erase(codeset, '-');
    return codeset == "UTF8";
}

// What each byte from 0x80 on that the terminal sends means in the
// locale's single-byte set, as a code page 437 code; -1 where the set has
// no character there or code page 437 lacks it. Read with the locale in
// force (for ASCII, every such byte is -1).
std::vector<int> typed_byte_codes() {
    std::vector<int> codes(128, -1);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char typed = static_cast<char>(byte);
        wchar_t wide = 0;
        std::mbstate_t state{};
        if (std::mbrtowc(&wide, &typed, 1, &state) != 1) continue;
        if (const auto code = unicode_to_cp437(static_cast<char32_t>(wide)); code && *code >= 0x20)
            codes[static_cast<std::size_t>(byte - 0x80)] = *code;
    }
    return codes;
}

void choose_utf8(TerminalCapabilities& capabilities, std::vector<int>& typed_codes) {
    capabilities.glyphs = GlyphForm::utf8;
    typed_codes.clear();
}

void choose_table(TerminalCapabilities& capabilities, std::vector<int>& typed_codes) {
    capabilities.glyphs = GlyphForm::table;
    fill_glyph_table(capabilities);
    typed_codes = typed_byte_codes();
}

// The locale decides the terminal's character set, both ways: UTF-8, the
// bytes themselves for code page 437, and a table for any other
// single-byte set (the set's own bytes, box glyphs from the entry's
// alternate character set once setupterm() has read it, ASCII stand-ins
// for the rest). C and POSIX say nothing of the terminal: there an entry
// that declares UTF-8 (U8#1) keeps it, and any other is ASCII. U8 alone
// decides nothing where a locale names its set, since it tells how lines
// are drawn in UTF-8, not that the terminal is in it. Typed bytes are read
// in the same set.
void choose_glyphs(TerminalCapabilities& capabilities, std::vector<int>& typed_codes, Environment& environment) {
    const std::string locale = character_locale(environment);
    const bool entry_says_utf8 = cur_term != nullptr && terminfo().tigetnum("U8") == 1;
    if (named_utf8(locale)) return choose_utf8(capabilities, typed_codes);
    if (named_ascii(locale)) {
        if (entry_says_utf8) return choose_utf8(capabilities, typed_codes);
        return choose_table(capabilities, typed_codes);  // in the C locale nothing past ASCII
    }
    if (std::setlocale(LC_CTYPE, locale.c_str()) == nullptr) return;  // not installed: it tells nothing
    const std::string codeset = upper(nl_langinfo(CODESET));
    if (codeset == "IBM437" || codeset == "CP437" || codeset == "437") {
        capabilities.glyphs = GlyphForm::code_page;
        typed_codes.clear();
    } else if (codeset == "UTF-8") {
        choose_utf8(capabilities, typed_codes);
    } else if (MB_CUR_MAX == 1) {
        choose_table(capabilities, typed_codes);
    }
    std::setlocale(LC_CTYPE, "C");  // the program itself works in single bytes
}

}  // namespace

// A key string as the terminal sends it: the entry stores a NUL as 0200,
// since a C string cannot hold one.
std::string as_sent(const char* stored) {
    std::string bytes(stored);
    std::replace(bytes.begin(), bytes.end(), '\x80', '\0');
    return bytes;
}

namespace {

// Every key of the entry's that the key table gives a meaning, whatever
// its first byte (ESC, an 8-bit CSI, the NUL of DOS keys): the entry's own
// strings are read before the built-in forms. A single byte is left out,
// its built-in meaning as a character or a Ctrl key wins, except what
// Backspace and Del send where that is 0x08 or 0x7F: the entry tells which
// of the two keys each of those bytes is (cons25's Del sends 0x7F).
std::vector<std::pair<std::string, Key>> entry_key_strings() {
    const std::pair<const char*, KeyName> sequences[] = {{key_ic, KeyName::insert},
                                                         {key_dc, KeyName::del},
                                                         {key_home, KeyName::home},
                                                         {key_end, KeyName::end},
                                                         {key_left, KeyName::left},
                                                         {key_right, KeyName::right},
                                                         {key_backspace, KeyName::backspace},
                                                         {key_enter, KeyName::enter},
                                                         {key_up, kBellKey},
                                                         {key_down, kBellKey},
                                                         {key_ppage, kBellKey},
                                                         {key_npage, kBellKey},
                                                         {key_btab, kBellKey},
                                                         {key_f1, KeyName::function},
                                                         {key_f2, KeyName::function},
                                                         {key_f3, KeyName::function},
                                                         {key_f4, KeyName::function},
                                                         {key_f5, KeyName::function},
                                                         {key_f6, KeyName::function},
                                                         {key_f7, KeyName::function},
                                                         {key_f8, KeyName::function},
                                                         {key_f9, KeyName::function},
                                                         {key_f10, KeyName::function},
                                                         {key_f11, KeyName::function},
                                                         {key_f12, KeyName::function},
                                                         {key_sleft, KeyName::none},
                                                         {key_sright, KeyName::none},
                                                         {key_shome, KeyName::none},
                                                         {key_send, KeyName::none},
                                                         {key_sic, KeyName::none},
                                                         {key_sdc, KeyName::none},
                                                         {terminfo().tigetstr("kLFT5"), KeyName::word_left},
                                                         {terminfo().tigetstr("kRIT5"), KeyName::word_right},
                                                         {terminfo().tigetstr("kEND5"), KeyName::erase_to_end}};
    std::vector<std::pair<std::string, Key>> keys;
    keys.reserve(std::size(sequences) + 51 + 2);  // kf13 to kf63, and the two that terminal_key_strings() may add
    const auto add = [&keys](const char* sequence, KeyName key) {
        const char* value = present(sequence);
        if (value == nullptr) return;
        std::string bytes = as_sent(value);
        const bool erase_byte = bytes == "\x08" || bytes == "\x7f";
        const bool erase_key = key == KeyName::backspace || key == KeyName::del;
        if (bytes.size() > 1 || (erase_byte && erase_key)) keys.emplace_back(std::move(bytes), Key{key});
    };
    for (const auto& [sequence, key] : sequences) add(sequence, key);
    // kf13 on are the F-keys with Shift, Ctrl or Alt (cons25's Shift-F1 is
    // CSI Y, its Ctrl-F5 CSI o), which sound the bell.
    // They stand one after another in the entry's table, as the standard
    // orders the capabilities, where a search by name would cost more than
    // all the rest of the keys.
    for (const char* const* sequence = &key_f13; sequence <= &key_f63; ++sequence) add(*sequence, kBellKey);
    return keys;
}

// How the keys of a known family of terminals differ from their entries'.
void add_known_keys(const KnownFamily& family, TerminalDescription& description) {
    description.line_feed_is_enter = family.enter_lf;
    description.scan_codes = family.scan_codes;
}

constexpr int kLeastColumns = 80;
constexpr int kLeastRows = 24;

}  // namespace

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        }
    }
    return shown;
}

// Keys that some terminals send otherwise than their entries say.
// In application cursor mode (DECCKM), where the entry's smkx sets it, the
// arrows are SS3 D and SS3 C, so a plain CSI D or CSI C can only be PuTTY's
// Ctrl-Left and Ctrl-Right, under its own entry or under xterm's, which
// PuTTY announces as it comes. An entry that names CSI D or CSI C for a key
// of its own keeps it.
std::vector<std::pair<std::string, Key>> terminal_key_strings() {
    std::vector<std::pair<std::string, Key>> keys = entry_key_strings();
    const char* keypad_on = present(keypad_xmit);
    if (keypad_on != nullptr && std::string_view(keypad_on).find("\x1b[?1h") != std::string_view::npos) {
        keys.emplace_back("\x1b[D", Key{KeyName::word_left});
        keys.emplace_back("\x1b[C", Key{KeyName::word_right});
    }
    return keys;
}

TerminalCapabilities locale_glyphs(Environment& environment) {
    TerminalCapabilities glyphs;
    std::vector<int> typed_codes;
    choose_glyphs(glyphs, typed_codes, environment);
    return glyphs;
}

namespace {

// Why the program cannot draw on the terminal of type `term` on `fd`, with
// the entry set up; empty where it can. The window's size is judged apart.
std::string refusal(const std::string& term, int fd) {
    if (term.empty()) return "TERM is not set, so the terminal's type is not known";
    const Terminfo& library = terminfo();
    if (library.entry == nullptr)
        return "the terminal library " KTRL_TINFO_SONAME " could not be opened to read the entry \"" + printable(term) +
               "\": " + library.error;
    int error = 0;
    // The library looks for the entry where TERMINFO, TERMINFO_DIRS and HOME
    // in the real environment say: those it reads itself.
    if (library.setupterm(term.c_str(), fd, &error) != 0) {
        // The library refuses hardcopy entries (tty33, lpr, diablo) though it knows them.
        return error == 1 ? "the terminal \"" + printable(term) + "\" is a hardcopy one and cannot place the cursor"
                          : "the terminal type \"" + printable(term) + "\" is not known here";
    }
    const char* addressing = present(cursor_address);
    if (addressing == nullptr || present(clear_screen) == nullptr)
        return "the terminal \"" + printable(term) + "\" cannot place the cursor or clear the screen";
    if (without_padding(addressing) != kAnsiCursorAddress)
        return "the terminal \"" + printable(term) + "\" does not take ANSI cursor sequences";
    return {};
}

// The screen needs 80 columns and 24 rows (the 25th, the key line, may
// take the last row); a smaller terminal is refused as one that cannot be
// drawn on, before anything is sent to it, and a larger window mends it.
std::string too_small(int fd) {
    if (const auto size = terminal_size(fd); size && (size->columns < kLeastColumns || size->rows < kLeastRows)) {
        return "the terminal is " + std::to_string(size->columns) + " columns by " + std::to_string(size->rows) +
               " rows, and the screen needs at least " + std::to_string(kLeastColumns) + " by " +
               std::to_string(kLeastRows);
    }
    return {};
}

// A parametrised move for each count. Most entries write the count as a
// plain decimal between fixed text (CSI %p1%d C), which is what the library
// would make of it; any other form goes through the library, a count at a
// time, which costs more than the rest of the start.
MoveStrings moves_for_each_count(const char* capability) {
    if (capability == nullptr) return {};
    const std::string plain = without_padding(capability);
    constexpr std::string_view kCount = "%p1%d";
    const std::size_t count_at = plain.find(kCount);
    if (count_at != std::string::npos && plain.find('%') == count_at &&
        plain.find('%', count_at + kCount.size()) == std::string::npos)
        return {plain.substr(0, count_at), plain.substr(count_at + kCount.size())};
    std::vector<std::string> moves(1);
    for (int count = 1; count <= kLongestMove; ++count) moves.push_back(instantiated(capability, count));
    return MoveStrings(std::move(moves));
}

// The moves of the entry: its one-column and one-row steps, its line
// starts, and its parametrised moves along a row for each count.
void read_moves(TerminalCapabilities& capabilities) {
    capabilities.to_line_start = entry_string(carriage_return);
    capabilities.down_one = entry_string(cursor_down);
    capabilities.up_one = entry_string(cursor_up);
    capabilities.left_one = entry_string(cursor_left);
    capabilities.right_one = entry_string(cursor_right);
    capabilities.index_down = entry_string(scroll_forward);
    capabilities.next_line = entry_string(newline);
    for (auto [capability, moves] : {std::pair{present(parm_right_cursor), &capabilities.right_by},
                                     std::pair{present(parm_left_cursor), &capabilities.left_by}})
        *moves = moves_for_each_count(capability);
}

// The pen: the entry's reset, its colour strings and blink.
void read_pen(TerminalCapabilities& capabilities, Environment& environment) {
    capabilities.attributes = present(exit_attribute_mode) != nullptr;
    if (!capabilities.attributes) {
        capabilities.colours = ColourDepth::none;
        return;
    }
    capabilities.attributes_off = entry_string(exit_attribute_mode);
    capabilities.blink_on = entry_string(enter_blink_mode);
    capabilities.colours = colour_depth(environment);
    if (capabilities.colours == ColourDepth::sixteen && !read_colour_strings(capabilities))
        capabilities.colours = ColourDepth::none;
}

// What the entry set up last declares the terminal on `fd` can show.
void read_capabilities(TerminalCapabilities& capabilities, int fd, Environment& environment) {
    capabilities.clear = entry_string(clear_screen);
    capabilities.line_feed_returns = line_feed_returns(fd);
    read_pen(capabilities, environment);
    read_moves(capabilities);
    const char* bell_string = present(bell) != nullptr ? present(bell) : present(flash_screen);
    capabilities.alert = bell_string == nullptr ? std::string() : without_padding(bell_string);
    capabilities.back_colour_erase = back_color_erase == 1;  // not absent, nor cancelled
    // A character in the last column wraps at once, without the pending
    // wrap that xenl promises: in the last cell it scrolls the screen.
    capabilities.last_cell_scrolls = auto_right_margin == 1 && eat_newline_glitch != 1;
    capabilities.pending_wrap = auto_right_margin == 1 && eat_newline_glitch == 1;
    // Only the plain erase: scoansi's resets the pen first, so that what it
    // leaves is not the blank the pen would give; there blanks are written.
    capabilities.erase_line = entry_string(clr_eol) == "\x1b[K";
    // The scroll area in the ANSI form, which the renderer writes out, and a
    // way to scroll it.
    capabilities.scroll_region = entry_string(change_scroll_region) == kAnsiScrollArea;
    capabilities.cursor_visibility = present(cursor_invisible) != nullptr && present(cursor_normal) != nullptr;
    capabilities.cursor_off = entry_string(cursor_invisible);
    capabilities.cursor_on = entry_string(cursor_normal);
    capabilities.keypad_on = entry_string(keypad_xmit);
    capabilities.keypad_off = entry_string(keypad_local);
}

// What the program sends beyond the entry's strings, each of them named in
// the README, and what is known of the terminal's family.
void add_named_additions(TerminalCapabilities& capabilities, const KnownFamily& family, Environment& environment) {
    // The DEC private modes alone where civis and cnorm hold them: xterm's
    // cnorm also stops the cursor blinking, which the shapes set.
    if (capabilities.cursor_off.find("\x1b[?25l") != std::string::npos) capabilities.cursor_off = "\x1b[?25l";
    if (capabilities.cursor_on.find("\x1b[?25h") != std::string::npos) capabilities.cursor_on = "\x1b[?25h";
    capabilities.shapes = cursor_shapes(family, environment);
    capabilities.erase_keeps_bright = family.shapes != CursorShapes::linux_console;
    // SGR 90-97 for the bright colours, where the entry's colours are the
    // ANSI SGRs and fewer than sixteen.
    if (family.sgr_bright && capabilities.colours == ColourDepth::sixteen && max_colors < 16) {
        const std::vector<std::string> ansi = ansi_foregrounds();
        ColourStrings& colours = capabilities.colour_strings;
        bool ansi_sgrs = true;
        for (int pc = 0; pc < 8 && ansi_sgrs; ++pc)
            ansi_sgrs = colours.foreground(pc) == ansi[static_cast<std::size_t>(pc)];
        if (ansi_sgrs) {
            colours.replace_foregrounds(ansi);
            capabilities.bright_with.clear();
        }
    }
}

}  // namespace

TerminalDescription describe_terminal(int fd, Environment& environment) {
    TerminalDescription description;
    choose_glyphs(description.capabilities, description.typed_codes, environment);  // the keys need it, drawn or not
    const std::string term = environment.value("TERM").value_or("");
    description.refusal = refusal(term, fd);
    if (description.refusal.empty()) {
        description.refusal = too_small(fd);
        description.refused_as_too_small = !description.refusal.empty();
    }
    if (!description.refusal.empty()) return description;
    TerminalCapabilities& capabilities = description.capabilities;
    // Now with the entry's own box glyphs, and its word on UTF-8.
    if (capabilities.glyphs != GlyphForm::utf8) choose_glyphs(capabilities, description.typed_codes, environment);
    read_capabilities(capabilities, fd, environment);
    const KnownFamily family = known_family(term);
    add_named_additions(capabilities, family, environment);
    add_known_keys(family, description);
    return description;
}

}  // namespace ktrl
