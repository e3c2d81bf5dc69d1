// Every byte the program sends a terminal is one of that terminal's own
// strings, as its terminfo entry gives them (parametrised ones instantiated
// through tiparm, padding left out), or one of the README's named additions
// below; a terminal it cannot drive gets none at all. The bytes are followed
// as the entry's am, xenl and bw say, and the screen never scrolls. Run over
// a seeded sample of a hundred of the machine's entries (all of them with
// KTRL_CONFORMANCE_ALL=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/harness.h"

// After everything else: its capability macros have common names.
#include <term.h>
#undef lines
#undef columns

namespace ktrl::testing {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The README's named additions, as this test knows them:
//   - adjacent SGRs of the entry's go out as one (CSI 0 m CSI 37 m as
//     CSI 0;37 m), the text of the reset before its SGR first;
//   - cursor addresses leave out the parameters that are 1;
//   - the DEC private modes alone where civis and cnorm hold them;
//   - the bright colours as SGR 90-97 on the families below, where the
//     entry's colours are the ANSI SGRs and fewer than sixteen;
//   - colours by value (38;2 and 48;2) where the entry says RGB or Tc;
//   - the cursor shapes (CSI n SP q) where the entry has Ss and on the
//     families below that take them; the Linux console's CSI ? n c;
//   - the cursor and attribute questions (CSI 6n, CSI c) after a command.
struct Family {
    std::string_view name;
    bool shapes;
};
const Family kFamilies[] = {
    {"xterm", true},   {"aixterm", false}, {"rxvt-unicode", true}, {"rxvt", false}, {"linux", false},
    {"screen", false}, {"tmux", true},     {"vte", true},          {"gnome", true}, {"konsole", true},
    {"putty", false},  {"kitty", true},    {"alacritty", true},    {"foot", true},  {"st", true}};

const Family* family_of(std::string_view term) {
    for (const Family& family : kFamilies)
        if (term.starts_with(family.name) && (term.size() == family.name.size() ||
                                              std::isalpha(static_cast<unsigned char>(term[family.name.size()])) == 0))
            return &family;
    return nullptr;
}

// What a string does to the cursor, as the terminal follows it.
enum class Move : std::uint8_t {
    none,
    line_start,  // cr
    down,        // cud1, ind: a line feed, which scrolls at the foot of the scroll area
    new_line,    // nel
    up,
    left,  // by `count`
    right,
    home,  // clear
    area,  // csr: the scroll area set, the cursor home
};

struct Token {
    Move move = Move::none;
    int count = 1;       // of columns
    int top = 1;         // of an area
    int bottom = kRows;  // of an area
};

// Present, and not cancelled: an entry cancels a string with (char*)-1.
bool given(const char* value) { return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1; }

std::string without_padding(const char* capability) {
    std::string plain;
    for (const char* p = capability; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end == nullptr) break;
            p = end;
            continue;
        }
        plain += *p;
    }
    return plain;
}

std::optional<std::string> entry_string(const char* name) {
    const char* value = tigetstr(name);
    if (!given(value)) return std::nullopt;
    return without_padding(value);
}

// The parameters of a string that is exactly one plain SGR, "" read as "0".
std::optional<std::string> sgr_of(std::string_view text) {
    if (text.size() < 3 || !text.starts_with("\x1b[") || text.back() != 'm') return std::nullopt;
    const std::string_view parameters = text.substr(2, text.size() - 3);
    if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) return std::nullopt;
    return parameters.empty() ? std::string("0") : std::string(parameters);
}

struct Entry {
    bool known = false;
    bool drivable = false;  // cup (in the ANSI form) and clear
    bool auto_margins = false, pending_wrap = false, backward_wrap = false;
    std::map<std::string, Token> strings;  // every string of the entry's the program may send
    std::set<std::string> sgr_groups;      // the parameters of those that are plain SGRs, and the additions'
    std::set<char> first_bytes;            // of those strings
    std::string reset_text;                // sgr0 before its final plain SGR, where it ends in one
    std::string reset_sgr;                 // the parameters of that SGR
    bool shapes = false, linux_console = false, direct = false;
    bool keypad_as_xterm = true;  // rmkx does not turn the cursor keys' application mode on
};

void add(Entry& entry, const std::optional<std::string>& text, Token token = {}) {
    if (!text || text->empty()) return;
    entry.strings.emplace(*text, token);
    entry.first_bytes.insert(text->front());
    if (const auto sgr = sgr_of(*text)) entry.sgr_groups.insert(*sgr);
}

void add_parametrised(Entry& entry, const char* name, int first, int second, Token token) {
    const char* value = tigetstr(name);
    if (!given(value)) return;
    if (const char* text = tiparm(value, first, second)) add(entry, without_padding(text), token);
}

void read_moves(Entry& entry) {
    add(entry, entry_string("cr"), {Move::line_start});
    add(entry, entry_string("cud1"), {Move::down});
    add(entry, entry_string("ind"), {Move::down});
    add(entry, entry_string("nel"), {Move::new_line});
    add(entry, entry_string("cuu1"), {Move::up});
    add(entry, entry_string("cub1"), {Move::left});
    add(entry, entry_string("cuf1"), {Move::right});
    for (int count = 1; count <= kColumns; ++count) {
        add_parametrised(entry, "cuf", count, 0, {Move::right, count});
        add_parametrised(entry, "cub", count, 0, {Move::left, count});
    }
    for (int bottom = 1; bottom <= kRows; ++bottom)
        add_parametrised(entry, "csr", 0, bottom - 1, {Move::area, 1, 1, bottom});
    add(entry, entry_string("clear"), {Move::home});
}

void read_pen(Entry& entry) {
    for (const char* name : {"sgr0", "bold", "blink"}) add(entry, entry_string(name));
    if (const auto reset = entry_string("sgr0")) {
        const std::size_t last = reset->rfind("\x1b[");
        if (const auto final_sgr = last == std::string::npos ? std::nullopt : sgr_of(reset->substr(last))) {
            entry.reset_text = reset->substr(0, last);
            entry.reset_sgr = *final_sgr;
        }
    }
    const bool sixteen = tigetnum("colors") >= 16;
    for (const char* name : {"setaf", "setab", "setf", "setb"})
        for (int colour = 0; colour < (sixteen ? 16 : 8); ++colour) add_parametrised(entry, name, colour, 0, {});
}

Entry read_entry(const std::string& term) {
    Entry entry;
    int error = 0;
    if (setupterm(term.c_str(), STDERR_FILENO, &error) != 0) return entry;
    entry.known = true;
    const auto cup = entry_string("cup");
    entry.drivable = cup == "\x1b[%i%p1%d;%p2%dH" && entry_string("clear");
    entry.auto_margins = tigetflag("am") == 1;
    entry.pending_wrap = tigetflag("xenl") == 1;
    entry.backward_wrap = tigetflag("bw") == 1;
    read_moves(entry);
    read_pen(entry);
    for (const char* name : {"el", "smkx", "rmkx", "civis", "cnorm", "smacs", "rmacs"}) add(entry, entry_string(name));
    const auto bel = entry_string("bel");
    add(entry, bel ? bel : entry_string("flash"));
    for (const auto& [name, mode] : {std::pair{"civis", "\x1b[?25l"}, std::pair{"cnorm", "\x1b[?25h"}})
        if (const auto value = entry_string(name); value && value->find(mode) != std::string::npos) add(entry, mode);
    if (const auto rmkx = entry_string("rmkx")) entry.keypad_as_xterm = rmkx->find("\x1b[?1h") == std::string::npos;
    const Family* family = family_of(term);
    entry.direct = tigetflag("RGB") == 1 || tigetflag("Tc") == 1;
    entry.linux_console = family != nullptr && family->name == "linux";
    entry.shapes = entry_string("Ss").has_value() || (family != nullptr && family->shapes);
    const bool ansi_colours = entry_string("setaf") && tiparm(tigetstr("setaf"), 1) == std::string_view("\x1b[31m");
    if (family != nullptr && ansi_colours && tigetnum("colors") < 16)
        for (int bright = 90; bright <= 97; ++bright) entry.sgr_groups.insert(std::to_string(bright));
    if (TERMINAL* current = cur_term) del_curterm(current);
    return entry;
}

std::vector<std::string> split_parameters(std::string_view parameters) {
    std::vector<std::string> values;
    for (std::size_t start = 0; start <= parameters.size();) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        values.emplace_back(parameters.substr(start, end - start));
        start = end + 1;
    }
    return values;
}

// Whether the values from `from` on split into groups that are each an
// entry's SGR or an addition's.
bool partitions(const Entry& entry, const std::vector<std::string>& values, std::size_t from) {
    if (from == values.size()) return true;
    std::string group;
    for (std::size_t end = from; end < values.size(); ++end) {
        group += (end == from ? "" : ";") + values[end];
        if (entry.sgr_groups.count(group) > 0 && partitions(entry, values, end + 1)) return true;
        const bool by_value = entry.direct && end == from + 4 && (values[from] == "38" || values[from] == "48") &&
                              values[from + 1] == "2";
        if (by_value && partitions(entry, values, end + 1)) return true;
    }
    return false;
}

// The length of a merged SGR at `at` (the reset's text before it
// included), 0 where there is none.
std::size_t merged_sgr(const Entry& entry, std::string_view bytes, std::size_t at) {
    if (bytes[at] != '\x1b') return 0;
    std::size_t start = at;
    const bool after_reset_text = !entry.reset_text.empty() && bytes.substr(at).starts_with(entry.reset_text);
    if (after_reset_text) start += entry.reset_text.size();
    const std::size_t end = bytes.find('m', start);
    if (end == std::string_view::npos) return 0;
    const auto parameters = sgr_of(bytes.substr(start, end + 1 - start));
    if (!parameters) return 0;
    const std::vector<std::string> values = split_parameters(*parameters);
    std::size_t from = 0;
    if (after_reset_text) {
        const std::size_t reset_values = split_parameters(entry.reset_sgr).size();
        std::string reset;
        for (std::size_t i = 0; i < reset_values && i < values.size(); ++i) reset += (i == 0 ? "" : ";") + values[i];
        if (reset != entry.reset_sgr) return 0;
        from = reset_values;
    }
    return partitions(entry, values, from) ? end + 1 - at : 0;
}

// A cursor address with the parameters that are 1 left out, or whole: its
// length, row and column.
std::optional<std::array<int, 3>> address_at(std::string_view bytes, std::size_t at) {
    if (!bytes.substr(at).starts_with("\x1b[")) return std::nullopt;
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'H') return std::nullopt;
    const std::vector<std::string> values = split_parameters(bytes.substr(at + 2, end - at - 2));
    if (values.size() > 2) return std::nullopt;
    const auto number = [&](std::size_t i) {
        return i < values.size() && !values[i].empty() ? std::stoi(values[i]) : 1;
    };
    return std::array<int, 3>{static_cast<int>(end + 1 - at), number(0), number(1)};
}

// The other additions: cursor shapes and the questions. Their length, or 0.
std::size_t other_addition(const Entry& entry, std::string_view bytes, std::size_t at) {
    const std::string_view rest = bytes.substr(at);
    for (const char* question : {"\x1b[6n", "\x1b[c"})
        if (rest.starts_with(question)) return std::strlen(question);
    if (entry.shapes && rest.size() >= 5 && rest.starts_with("\x1b[") && rest[3] == ' ' && rest[4] == 'q') return 5;
    if (entry.linux_console && rest.size() >= 5 && rest.starts_with("\x1b[?") && rest[4] == 'c') return 5;
    return 0;
}

// Follows the program's bytes as the terminal would, far enough to tell
// where the cursor goes and whether the screen scrolls.
struct Follower {
    const Entry& entry;
    bool onlcr;  // the terminal's output processing adds a carriage return to each line feed
    int row = 1, column = 1, top = 1, bottom = kRows;
    bool pending = false;
    bool scrolled = false;

    void line_feed() {
        pending = false;
        if (row == bottom) {
            if (bottom == kRows) scrolled = true;  // the model's scroll area is rows above the last
        } else if (row < kRows) {
            ++row;
        }
    }
    void glyph() {
        if (pending) {
            column = 1;
            line_feed();
        }
        if (column < kColumns) {
            ++column;
        } else if (entry.auto_margins && entry.pending_wrap) {
            pending = true;
        } else if (entry.auto_margins) {
            column = 1;
            line_feed();
        }
    }
    void go_to(int to_row, int to_column) {
        row = to_row;
        column = to_column;
        pending = false;
    }
    void left(int count) {
        pending = false;
        for (int i = 0; i < count; ++i) {
            if (column > 1) {
                --column;
            } else if (entry.backward_wrap && row > 1) {
                --row;
                column = kColumns;
            }
        }
    }
    void follow(const Token& token, std::string_view text) {
        if (onlcr && text.find('\n') != std::string_view::npos) column = 1;
        switch (token.move) {
            case Move::none: return;
            case Move::line_start:
                column = 1;
                pending = false;
                return;
            case Move::new_line:
                column = 1;
                line_feed();
                return;
            case Move::down: line_feed(); return;
            case Move::up:
                row = std::max(row - 1, 1);
                pending = false;
                return;
            case Move::left: left(token.count); return;
            case Move::right:
                column = std::min(column + token.count, kColumns);
                pending = false;
                return;
            case Move::area:
                top = token.top;
                bottom = token.bottom;
                [[fallthrough]];
            case Move::home: go_to(1, 1); return;
        }
    }
};

// The longest of the entry's strings that begins at `at`.
std::optional<std::pair<std::string, Token>> entry_string_at(const Entry& entry, std::string_view bytes,
                                                             std::size_t at) {
    std::optional<std::pair<std::string, Token>> found;
    if (entry.first_bytes.count(bytes[at]) == 0) return found;
    for (const auto& [text, token] : entry.strings)
        if (bytes.substr(at).starts_with(text) && (!found || text.size() > found->first.size())) found = {text, token};
    return found;
}

bool printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

struct Verdict {
    std::vector<std::string> foreign;  // what is neither the entry's nor a named addition, with what follows
    bool scrolled = false;
};

Verdict judge(const Entry& entry, std::string_view bytes) {
    Verdict verdict;
    Follower follower{entry, true};
    for (std::size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        const auto string = entry_string_at(entry, bytes, at);
        const std::size_t merged = merged_sgr(entry, bytes, at);
        if (merged > 0 && (!string || merged > string->first.size())) {
            at += merged;
        } else if (string) {
            follower.follow(string->second, string->first);
            at += string->first.size();
        } else if (const auto address = address_at(bytes, at)) {
            follower.go_to((*address)[1], (*address)[2]);
            at += static_cast<std::size_t>((*address)[0]);
        } else if (const std::size_t other = other_addition(entry, bytes, at); other > 0) {
            at += other;
        } else if (printable(c) && c != 0x1b) {
            if ((c & 0xC0) != 0x80) follower.glyph();  // a UTF-8 continuation is no glyph of its own
            ++at;
        } else {
            verdict.foreign.push_back(::testing::PrintToString(std::string(bytes.substr(at, 8))));
            ++at;
        }
    }
    verdict.scrolled = follower.scrolled;
    return verdict;
}

// The bytes the program wrote, before the terminal's output processing
// (ONLCR, on as a pseudo-terminal starts) put a carriage return before each
// line feed.
std::string as_written(const std::string& wire) {
    std::string bytes;
    for (std::size_t i = 0; i < wire.size(); ++i)
        if (!(wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\n')) bytes += wire[i];
    return bytes;
}

std::vector<std::string> terminfo_entries() {
    std::set<std::string> names;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code error;
        for (const auto& file : std::filesystem::recursive_directory_iterator(root, error))
            if (file.is_regular_file(error)) names.insert(file.path().filename().string());
    }
    std::vector<std::string> all(names.begin(), names.end());
    if (std::getenv("KTRL_CONFORMANCE_ALL") != nullptr) return all;
    std::mt19937 random(20261223);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(std::min<std::size_t>(all.size(), 100));
    for (const char* always :
         {"xterm-256color", "xterm", "linux", "screen", "tmux-256color", "vt100", "vt220", "ansi", "pcansi", "cons25",
          "ansi.sys", "ergo4000", "qansi", "dumb", "st-256color", "rxvt-unicode-256color", "xterm-mono"})
        if (names.count(always)) all.emplace_back(always);
    return all;
}

// Typed at the menu question: insert mode, the key line, a few characters
// moved over (Left, Right, Home, End), the bell (Ctrl-G), Esc; then answers
// of two values until the screen has scrolled, and the reset, which lends
// the terminal to the interpreter.
std::string keys_typed() {
    std::string keys =
        "\x12\x14"
        "abcdef\x1d\x1d\x1c\x0b\x0e\x07\x15";
    for (int round = 0; round < 8; ++round) keys += "a,b\r";
    return keys + "r\r";
}

TEST(Conformance, EverySequenceIsTheEntrysOrANamedAddition) {
    int drawn = 0;
    int refused = 0;
    WorkDir tools;
    const std::string interpreter =
        tools.write_file("interpreter", "#!/bin/sh\n" + std::string(kResetLinesCarriedOut), 0755);
    for (const std::string& term : terminfo_entries()) {
        const Entry entry = read_entry(term);
        if (!entry.known) continue;
        WorkDir dir;
        RunOptions options;
        options.env = {"TERM=" + term, "COMSPEC=" + interpreter};
        options.keypad_as_xterm = entry.keypad_as_xterm;
        SCOPED_TRACE(term);  // the checks every run makes at its end, too
        PtyRun run(dir, options);
        if (!entry.drivable) {
            EXPECT_EQ(run.wait_exit(), 1) << term;
            EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << term;
            ++refused;
            continue;
        }
        ASSERT_TRUE(run.wait_for_raw_mode()) << term;
        run.send(keys_typed());
        ASSERT_EQ(run.wait_exit(10s), 0) << term;
        const Verdict verdict = judge(entry, as_written(run.output()));
        EXPECT_TRUE(verdict.foreign.empty()) << term << ": " << verdict.foreign.size() << " foreign, the first "
                                             << (verdict.foreign.empty() ? "" : verdict.foreign.front());
        if (const char* dump = std::getenv("KTRL_CONFORMANCE_DUMP"); dump != nullptr && term == dump)
            std::cout << term << " sent " << ::testing::PrintToString(as_written(run.output())) << "\n";
        EXPECT_FALSE(verdict.scrolled) << term << ": the screen scrolled";
        // Padding is a delay, never text: the screen's own texts hold no "$<".
        EXPECT_EQ(run.output().find("$<"), std::string::npos) << term << ": padding sent as text";
        EXPECT_EQ(dir.files(), (Files{{"KATREL.DAT", "\r\n"}})) << term;
        EXPECT_TRUE(run.terminal_settings_unchanged()) << term;
        ++drawn;
    }
    EXPECT_GT(drawn, 10);
    std::cout << drawn << " terminals drawn on, every one conforming, " << refused << " refused\n";
}

}  // namespace
}  // namespace ktrl::testing
