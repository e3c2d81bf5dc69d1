// Every byte sequence the program sends a terminal is one of that terminal's
// own capabilities, as its terminfo entry gives them, or one of the named
// additions below; a terminal it cannot drive gets none at all. Run over a
// seeded sample of a hundred of the machine's entries (all of them with
// KTRL_CONFORMANCE_ALL=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/wrap_at_once.h"

// After everything else: its capability macros have common names.
#include <term.h>
#undef lines
#undef columns

namespace ktrl::testing {
namespace {

// Additions the program makes to what entries declare, each for a reason:
// bright colours (SGR 90-97) on every colour terminal; blink off (SGR 25)
// wherever blink is declared; the cursor shapes (DECSCUSR) of terminals known
// to take them; the Linux console's own cursor shapes.
const std::vector<std::string_view> kShapeTerminals = {"xterm", "tmux", "rxvt-unicode", "kitty", "alacritty",
                                                       "st",    "foot", "vte",          "gnome", "konsole"};

struct Sequence {
    std::string text;
    bool csi = false;
    std::string parameters;
    std::string intermediates;
    char final = 0;
};

// The escape sequences and control bytes of a stream of bytes.
std::vector<Sequence> split(std::string_view bytes) {
    std::vector<Sequence> out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != 0x1b) {
            if (c < 0x20) {
                Sequence control;
                control.text = std::string(1, static_cast<char>(c));
                out.push_back(control);
            }
            continue;
        }
        Sequence seq;
        std::size_t j = i + 1;
        if (j < bytes.size() && bytes[j] == '[') {
            seq.csi = true;
            for (++j; j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F; ++j) seq.parameters += bytes[j];
            for (; j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F; ++j) seq.intermediates += bytes[j];
        }
        if (j < bytes.size()) seq.final = bytes[j];
        seq.text = std::string(bytes.substr(i, j + 1 - i));
        out.push_back(seq);
        i = j;
    }
    return out;
}

// Present, and not cancelled: an entry cancels a string with (char*)-1.
bool given(const char* value) { return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1; }

std::string without_padding(const char* capability) {
    std::string plain;
    for (const char* p = capability; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            while (*p != '\0' && *p != '>') ++p;
            if (*p == '\0') break;
            continue;
        }
        plain += *p;
    }
    return plain;
}

struct Entry {
    bool known = false;
    bool drivable = false;  // cup (in the ANSI form) and clear
    std::set<std::string> exact;
    std::set<std::string> present;  // names of the string capabilities there
    bool colours = false;
    bool direct = false;
    bool shapes = false;
    bool linux_console = false;
    bool keypad_as_xterm = true;   // rmkx does not turn the cursor keys' application mode on
    bool wraps_at_once = false;    // am without xenl: the last cell scrolls
    std::string el, civis, cnorm;  // as the entry gives them, padding left out
};

Entry read_entry(const std::string& term) {
    Entry entry;
    int error = 0;
    if (setupterm(term.c_str(), STDERR_FILENO, &error) != 0) return entry;
    entry.known = true;
    for (const char* name : {"cup", "clear", "el", "smkx", "rmkx", "civis", "cnorm", "sgr0", "csr", "cuf", "cuf1",
                             "cub", "cub1", "blink", "bel", "Ss", "smacs", "rmacs"}) {
        char* value = tigetstr(name);
        if (!given(value)) continue;
        entry.present.insert(name);
        if (std::string_view(name) != "cup" && std::string_view(name) != "csr")
            for (const Sequence& seq : split(without_padding(value))) entry.exact.insert(seq.text);
    }
    // The colour strings as the entry instantiates them, for every colour the
    // program may ask of it.
    for (const char* name : {"setaf", "setab"}) {
        char* value = tigetstr(name);
        if (!given(value)) continue;
        const int count = std::string_view(name) == "setaf" && tigetnum("colors") >= 16 ? 16 : 8;
        for (int colour = 0; colour < count; ++colour)
            if (const char* text = tiparm(value, colour))
                for (const Sequence& seq : split(without_padding(text))) entry.exact.insert(seq.text);
    }
    if (const char* rmkx = tigetstr("rmkx"); given(rmkx))
        entry.keypad_as_xterm = std::string_view(rmkx).find("\x1b[?1h") == std::string_view::npos;
    const char* cup = tigetstr("cup");
    entry.drivable =
        entry.present.count("cup") && entry.present.count("clear") && without_padding(cup) == "\x1b[%i%p1%d;%p2%dH";
    entry.colours = tigetnum("colors") >= 8;
    entry.wraps_at_once = tigetflag("am") == 1 && tigetflag("xenl") != 1;
    for (const auto& [name, field] :
         {std::pair{"el", &entry.el}, std::pair{"civis", &entry.civis}, std::pair{"cnorm", &entry.cnorm}})
        if (const char* value = tigetstr(name); given(value)) *field = without_padding(value);
    entry.direct = tigetflag("RGB") == 1 || tigetflag("Tc") == 1;
    entry.linux_console = term.starts_with("linux");
    entry.shapes =
        entry.present.count("Ss") > 0 || std::any_of(kShapeTerminals.begin(), kShapeTerminals.end(),
                                                     [&](std::string_view prefix) { return term.starts_with(prefix); });
    if (TERMINAL* current = cur_term) del_curterm(current);
    return entry;
}

bool sgr_allowed(const Entry& entry, const std::string& parameters) {
    std::vector<int> values;
    for (std::size_t start = 0; start <= parameters.size();) {
        const std::size_t end = std::min(parameters.find(';', start), parameters.size());
        values.push_back(end == start ? 0 : std::atoi(parameters.substr(start, end - start).c_str()));
        start = end + 1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if ((value == 38 || value == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            if (!entry.direct) return false;  // colour by value, where the entry declares it
            i += 4;
            continue;
        }
        const bool colour =
            (value >= 30 && value <= 37) || (value >= 40 && value <= 47) || (value >= 90 && value <= 97);
        if (value == 0 && !entry.present.count("sgr0")) return false;
        if (colour && !entry.colours) return false;
        if ((value == 5 || value == 25) && !entry.present.count("blink")) return false;
        if (value != 0 && value != 5 && value != 25 && !colour) return false;
    }
    return true;
}

bool allowed(const Entry& entry, const Sequence& seq) {
    if (entry.exact.count(seq.text)) return true;
    if (seq.text == "\r" || seq.text == "\n" || seq.text == "\b") return true;
    if (seq.text == "\a") return entry.present.count("bel") > 0;
    if (!seq.csi) return false;
    const std::string& p = seq.parameters;
    switch (seq.final) {
        case 'H': return p.find('?') == std::string::npos;  // cup, in its ANSI form
        case 'C': return p.empty() ? entry.present.count("cuf1") > 0 : entry.present.count("cuf") > 0;
        case 'D': return p.empty() ? entry.present.count("cub1") > 0 : entry.present.count("cub") > 0;
        case 'K': return p.empty() && entry.el == "\x1b[K";  // the entry's el itself
        case 'r': return entry.present.count("csr") > 0;
        case 'm': return seq.intermediates.empty() && sgr_allowed(entry, p);
        case 'q': return seq.intermediates == " " && entry.shapes;
        case 'c': return p.starts_with('?') && entry.linux_console;
        // The DEC private mode alone, where the entry's civis and cnorm hold it.
        case 'l': return p == "?25" && entry.civis.find("\x1b[?25l") != std::string::npos;
        case 'h': return p == "?25" && entry.cnorm.find("\x1b[?25h") != std::string::npos;
        default: return false;
    }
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
    for (const char* always : {"xterm-256color", "linux", "screen", "tmux-256color", "vt100", "vt220", "ansi", "dumb",
                               "st-256color", "rxvt-unicode-256color", "xterm-mono"})
        if (names.count(always)) all.emplace_back(always);
    return all;
}

TEST(Conformance, EverySequenceIsTheEntrysOrANamedAddition) {
    int drivable = 0;
    int refused = 0;
    for (const std::string& term : terminfo_entries()) {
        const Entry entry = read_entry(term);
        if (!entry.known) continue;
        WorkDir dir;
        RunOptions options;
        options.env = {"TERM=" + term};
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
        run.send("\x12\x14q\r");  // insert mode, the key line, quit
        ASSERT_EQ(run.wait_exit(), 0) << term;
        for (const Sequence& seq : split(run.output()))
            EXPECT_TRUE(allowed(entry, seq)) << term << ": " << ::testing::PrintToString(seq.text);
        if (entry.wraps_at_once) {
            WrapAtOnce terminal;
            terminal.feed(run.output());
            EXPECT_FALSE(terminal.scrolled) << term << ": the screen scrolled at its last cell";
        }
        EXPECT_TRUE(run.terminal_settings_unchanged()) << term;
        ++drivable;
    }
    EXPECT_GT(drivable, 10);
    std::cout << drivable << " terminals driven, " << refused << " refused\n";
}

}  // namespace
}  // namespace ktrl::testing
