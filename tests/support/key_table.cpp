#include "support/key_table.h"

#include <algorithm>

namespace ktrl::testing {

using namespace std::string_view_literals;

namespace {

using Wire = std::array<std::string_view, kPtyFamilies>;

// A control character, or a key the same on every family.
constexpr Wire same(std::string_view bytes) { return {bytes, bytes, bytes, bytes, bytes, bytes, bytes, bytes}; }

// A key of the PC keyboard that the VT-like families send alike and the
// PC-style ones as a NUL and its scan code (ansi.sys) or a CSI form (cons25).
constexpr Wire vt_pc(std::string_view vt, std::string_view ansi_sys, std::string_view cons25) {
    return {vt, vt, vt, vt, vt, vt, ansi_sys, cons25};
}

}  // namespace

const std::vector<FamilyInfo>& pty_families() {
    static const std::vector<FamilyInfo> families = {
        {Family::XtermNormal, "xterm_normal", "xterm-noapp", false},
        {Family::XtermApplication, "xterm_application", "xterm", true},
        {Family::Putty, "putty", "xterm", true},
        {Family::Rxvt, "rxvt", "rxvt", false},
        {Family::St, "st", "st", true},
        {Family::LinuxPty, "linux", "linux", false},
        {Family::AnsiSys, "ansi_sys", "ansi.sys", false, false},
        {Family::Cons25, "cons25", "cons25", false},
    };
    return families;
}

// Columns: xterm in normal cursor mode (its entry xterm-noapp, whose smkx
// sets only the keypad's mode), xterm in application mode, PuTTY (TERM=xterm, so in its
// application mode), rxvt, st (in its keypad mode), the Linux console's
// bytes, ansi.sys, cons25; then the console's keyboard.
//
// Where the bytes come from: the terminals' terminfo entries (with a NUL
// stored as 0200 sent as the NUL it stands for), and for keys that an
// entry does not name, what the terminal is documented to send:
// - xterm's modifier forms (CSI 1;5D, CSI 15;5~), and st's;
// - PuTTY's Ctrl-arrows as the other form of its arrows, its Shift-F1 to
//   F10 as F11 to F20, and its keypad in application mode (ESC O p to y
//   for the digits, whatever NumLock's state: NumLock is PF1 there);
// - rxvt's SS3 d and c for the Ctrl-arrows and CSI n^ for Ctrl-keys;
// - the Linux keymap's Shift-F1 to F10 as F11 to F20, Shift-Tab as ESC Tab;
// - the PC BIOS's scan codes after a NUL (Ctrl-Left 73h, Ctrl-End 75h,
//   Ctrl-Home 77h, Ctrl-PgUp 84h, Ctrl-PgDn 76h, Ctrl-PrtSc 72h, Alt-A 1Eh,
//   Alt-Z 2Ch, Alt-5 7Ch, Alt-minus 82h, Alt-equals 83h, Ctrl-2 03h), with
//   Ctrl-Enter as LF and Ctrl-Backspace as DEL;
// - cons25's Shift- and Ctrl-F-keys as its kf13 and kf25 onwards.
// Alt-letters are ESC and the letter, as the Linux console, PuTTY, rxvt
// and st send them and xterm does with metaSendsEscape.
//
// A key left out of a family is one that family sends as another key
// (xterm's Ctrl-Enter is Enter, PuTTY's Ctrl-Home is Home and its Shift-F1
// F11, the Linux console's Ctrl-Left reaches a pseudo-terminal as Left), so
// that no program could tell them apart. On the console itself the program
// may ask the kernel which modifiers are held; only Ctrl-Enter (CR),
// Ctrl-Backspace (DEL) and the Alt-F-keys (which switch consoles) are left
// out there.
const std::vector<KeyRow>& key_table() {
    // clang-format off
    static const std::vector<KeyRow> table = {
        {"Enter", Effect::Enter, 0, same("\r"), "ret"},
        {"Ctrl-M", Effect::Enter, 0, same("\r"), "ctrl-m"},
        {"Keypad Enter", Effect::Enter, 0, {"\x1bOM", "\x1bOM", "\x1bOM", "\x1bOM", "", "\r", "\r", "\r"}, "kp_enter"},
        {"Backspace", Effect::Backspace, 0, vt_pc("\x7f", "\b", "\b"), "backspace"},
        {"Ctrl-H", Effect::Backspace, 0, same("\b"), "ctrl-h"},
        {"Ctrl-Backspace", Effect::Character, 127, {"", "", "", "", "", "", "\x7f", ""}, ""},
        {"Del", Effect::Delete, 0, vt_pc("\x1b[3~", "\0S"sv, "\x7f"), "delete"},
        {"Keypad Del", Effect::Delete, 0, {}, "kp_decimal"},
        {"Left", Effect::Left, 0, {"\x1b[D", "\x1bOD", "\x1bOD", "\x1b[D", "\x1bOD", "\x1b[D", "\0K"sv, "\x1b[D"}, "left"},
        {"Keypad Left", Effect::Left, 0, {}, "kp_4"},
        {"Ctrl-]", Effect::Left, 0, same("\x1d"), "ctrl-bracket_right"},
        {"Right", Effect::Right, 0, {"\x1b[C", "\x1bOC", "\x1bOC", "\x1b[C", "\x1bOC", "\x1b[C", "\0M"sv, "\x1b[C"}, "right"},
        {"Keypad Right", Effect::Right, 0, {}, "kp_6"},
        {"Ctrl-\\", Effect::Right, 0, same("\x1c"), "ctrl-backslash"},
        {"Home", Effect::Home, 0, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1~", "\x1b[1~", "\0G"sv, "\x1b[H"}, "home"},
        {"Keypad Home", Effect::Home, 0, {}, "kp_7"},
        {"Ctrl-K", Effect::Home, 0, same("\x0b"), "ctrl-k"},
        {"End", Effect::End, 0, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1b[4~", "\x1b[4~", "\0O"sv, "\x1b[F"}, "end"},
        {"Keypad End", Effect::End, 0, {}, "kp_1"},
        {"Ctrl-N", Effect::End, 0, same("\x0e"), "ctrl-n"},
        {"Ctrl-Left", Effect::WordLeft, 0, {"\x1b[1;5D", "\x1b[1;5D", "\x1b[D", "\x1bOd", "\x1b[1;5D", "", "\0s"sv, ""}, "ctrl-left"},
        {"Ctrl-B", Effect::WordLeft, 0, same("\x02"), "ctrl-b"},
        {"Ctrl-Right", Effect::WordRight, 0, {"\x1b[1;5C", "\x1b[1;5C", "\x1b[C", "\x1bOc", "\x1b[1;5C", "", "\0t"sv, ""}, "ctrl-right"},
        {"Ctrl-F", Effect::WordRight, 0, same("\x06"), "ctrl-f"},
        {"Ctrl-End", Effect::CutToEnd, 0, {"\x1b[1;5F", "\x1b[1;5F", "", "\x1b[8^", "\x1b[1;5F", "", "\0u"sv, ""}, "ctrl-end"},
        {"Ctrl-E", Effect::CutToEnd, 0, same("\x05"), "ctrl-e"},
        {"Esc", Effect::ClearLine, 0, same("\x1b"), "esc"},
        {"Ctrl-U", Effect::ClearLine, 0, same("\x15"), "ctrl-u"},
        {"Ctrl-[", Effect::ClearLine, 0, same("\x1b"), "ctrl-bracket_left"},
        {"Ins", Effect::ToggleInsert, 0, vt_pc("\x1b[2~", "\0R"sv, "\x1b[L"), "insert"},
        {"Keypad Ins", Effect::ToggleInsert, 0, {}, "kp_0"},
        {"Ctrl-R", Effect::ToggleInsert, 0, same("\x12"), "ctrl-r"},
        {"Tab", Effect::Tab, 0, same("\t"), "tab"},
        {"Ctrl-I", Effect::Tab, 0, same("\t"), "ctrl-i"},
        {"Ctrl-T", Effect::KeyLine, 0, same("\x14"), "ctrl-t"},
        {"Ctrl-C", Effect::Break, 0, same("\x03"), "ctrl-c"},
        {"Ctrl-J", Effect::NothingOff, 0, same("\n"), "ctrl-j"},
        {"Ctrl-Enter", Effect::NothingOff, 0, {"", "", "", "", "", "", "\n", ""}, ""},
        {"F1", Effect::Nothing, 0, {"\x1bOP", "\x1bOP", "\x1b[11~", "\x1b[11~", "\x1bOP", "\x1b[[A", "\0;"sv, "\x1b[M"}, "f1"},
        {"F2", Effect::Nothing, 0, {"\x1bOQ", "\x1bOQ", "\x1b[12~", "\x1b[12~", "\x1bOQ", "\x1b[[B", "\0<"sv, "\x1b[N"}, "f2"},
        {"F3", Effect::Nothing, 0, {"\x1bOR", "\x1bOR", "\x1b[13~", "\x1b[13~", "\x1bOR", "\x1b[[C", "\0="sv, "\x1b[O"}, "f3"},
        {"F4", Effect::Nothing, 0, {"\x1bOS", "\x1bOS", "\x1b[14~", "\x1b[14~", "\x1bOS", "\x1b[[D", "\0>"sv, "\x1b[P"}, "f4"},
        {"F5", Effect::Nothing, 0, {"\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[[E", "\0?"sv, "\x1b[Q"}, "f5"},
        {"F6", Effect::Nothing, 0, vt_pc("\x1b[17~", "\0@"sv, "\x1b[R"), "f6"},
        {"F7", Effect::Nothing, 0, vt_pc("\x1b[18~", "\0A"sv, "\x1b[S"), "f7"},
        {"F8", Effect::Nothing, 0, vt_pc("\x1b[19~", "\0B"sv, "\x1b[T"), "f8"},
        {"F9", Effect::Nothing, 0, vt_pc("\x1b[20~", "\0C"sv, "\x1b[U"), "f9"},
        {"F10", Effect::Nothing, 0, vt_pc("\x1b[21~", "\0D"sv, "\x1b[V"), "f10"},
        {"F11", Effect::Nothing, 0, vt_pc("\x1b[23~", "\0\x85"sv, "\x1b[W"), "f11"},
        {"F12", Effect::Nothing, 0, vt_pc("\x1b[24~", "\0\x86"sv, "\x1b[X"), "f12"},
        {"Keypad 5", Effect::Nothing, 0, {"", "", "", "", "", "\x1b[G", "\0L"sv, "\x1b[E"}, "kp_5"},
        {"Up", Effect::Bell, 0, {"\x1b[A", "\x1bOA", "\x1bOA", "\x1b[A", "\x1bOA", "\x1b[A", "\0H"sv, "\x1b[A"}, "up"},
        {"Keypad Up", Effect::Bell, 0, {}, "kp_8"},
        {"Down", Effect::Bell, 0, {"\x1b[B", "\x1bOB", "\x1bOB", "\x1b[B", "\x1bOB", "\x1b[B", "\0P"sv, "\x1b[B"}, "down"},
        {"Keypad Down", Effect::Bell, 0, {}, "kp_2"},
        {"PgUp", Effect::Bell, 0, vt_pc("\x1b[5~", "\0I"sv, "\x1b[I"), "pgup"},
        {"Keypad PgUp", Effect::Bell, 0, {}, "kp_9"},
        {"PgDn", Effect::Bell, 0, vt_pc("\x1b[6~", "\0Q"sv, "\x1b[G"), "pgdn"},
        {"Keypad PgDn", Effect::Bell, 0, {}, "kp_3"},
        {"Ctrl-Home", Effect::Bell, 0, {"\x1b[1;5H", "\x1b[1;5H", "", "\x1b[7^", "", "", "\0w"sv, ""}, "ctrl-home"},
        {"Ctrl-PgUp", Effect::Bell, 0, {"\x1b[5;5~", "\x1b[5;5~", "", "\x1b[5^", "\x1b[5;5~", "", "\0\x84"sv, ""}, "ctrl-pgup"},
        {"Ctrl-PgDn", Effect::Bell, 0, {"\x1b[6;5~", "\x1b[6;5~", "", "\x1b[6^", "\x1b[6;5~", "", "\0v"sv, ""}, "ctrl-pgdn"},
        {"Ctrl-PrtSc", Effect::Bell, 0, {"", "", "", "", "", "", "\0r"sv, ""}, ""},
        {"Shift-Tab", Effect::Bell, 0, {"\x1b[Z", "\x1b[Z", "\x1b[Z", "\x1b[Z", "\x1b[Z", "\x1b\t", "\0\x0f"sv, "\x1b[Z"}, "shift-tab"},
        {"Ctrl-2", Effect::Bell, 0, vt_pc("\0"sv, "\0\x03"sv, "\0"sv), "ctrl-2"},
        {"Ctrl-6", Effect::Bell, 0, same("\x1e"), "ctrl-6"},
        {"Ctrl-minus", Effect::Bell, 0, same("\x1f"), "ctrl-minus"},
        {"Ctrl-G", Effect::Bell, 0, same("\a"), "ctrl-g"},
        {"Ctrl-L", Effect::Bell, 0, same("\x0c"), "ctrl-l"},
        {"Alt-A", Effect::Bell, 0, vt_pc("\x1b" "a", "\0\x1e"sv, ""), "alt-a"},
        {"Alt-Z", Effect::Bell, 0, vt_pc("\x1b" "z", "\0,"sv, ""), "alt-z"},
        {"Alt-5", Effect::Bell, 0, vt_pc("\x1b" "5", "\0|"sv, ""), "alt-5"},
        {"Alt-minus", Effect::Bell, 0, vt_pc("\x1b-", "\0\x82"sv, ""), "alt-minus"},
        {"Alt-equals", Effect::Bell, 0, vt_pc("\x1b=", "\0\x83"sv, ""), "alt-equal"},
        {"Shift-F1", Effect::Bell, 0, {"\x1b[1;2P", "\x1b[1;2P", "", "", "\x1b[1;2P", "", "\0T"sv, "\x1b[Y"}, "shift-f1"},
        {"Shift-F3", Effect::Bell, 0, {"\x1b[1;2R", "\x1b[1;2R", "\x1b[25~", "\x1b[25~", "\x1b[1;2R", "\x1b[25~", "\0V"sv, "\x1b[a"}, "shift-f3"},
        {"Ctrl-F5", Effect::Bell, 0, {"\x1b[15;5~", "\x1b[15;5~", "", "\x1b[15^", "\x1b[15;5~", "", "\0b"sv, "\x1b[o"}, "ctrl-f5"},
        {"Alt-F2", Effect::Bell, 0, {"\x1b[1;3Q", "\x1b[1;3Q", "", "", "\x1b[1;3Q", "", "\0i"sv, ""}, ""},
        {"Ctrl-A", Effect::Character, 1, same("\x01"), "ctrl-a"},
        {"Ctrl-D", Effect::Character, 4, same("\x04"), "ctrl-d"},
        {"Ctrl-O", Effect::Character, 15, same("\x0f"), "ctrl-o"},
        {"Ctrl-P", Effect::Character, 16, same("\x10"), "ctrl-p"},
        {"Ctrl-Q", Effect::Character, 17, same("\x11"), "ctrl-q"},
        {"Ctrl-S", Effect::Character, 19, same("\x13"), "ctrl-s"},
        {"Ctrl-V", Effect::Character, 22, same("\x16"), "ctrl-v"},
        {"Ctrl-W", Effect::Character, 23, same("\x17"), "ctrl-w"},
        {"Ctrl-X", Effect::Character, 24, same("\x18"), "ctrl-x"},
        {"Ctrl-Y", Effect::Character, 25, same("\x19"), "ctrl-y"},
        // Code 26 would end the file early for a DOS reader: the program
        // rings the bell for it instead, as its manual says.
        {"Ctrl-Z", Effect::Bell, 0, same("\x1a"), "ctrl-z"},
        {"Keypad plus", Effect::Character, '+', {"", "", "\x1bOl", "", "", "", "", ""}, "kp_add"},
        {"Keypad minus", Effect::Character, '-', {"", "", "\x1bOm", "", "", "", "", ""}, "kp_subtract"},
        {"Keypad star", Effect::Character, '*', {"", "", "\x1bOj", "", "", "", "", ""}, "kp_multiply"},
        {"Keypad slash", Effect::Character, '/', {"", "", "\x1bOo", "", "", "", "", ""}, "kp_divide"},
        // With NumLock on (it is off when the console starts): the digits.
        // PuTTY's keypad, in the application mode that xterm's smkx sets,
        // sends its SS3 forms whatever NumLock's state (NumLock is PF1).
        {"Keypad 0, NumLock on", Effect::Character, '0', {"", "", "\x1bOp", "", "", "", "", ""}, "num_lock kp_0 num_lock"},
        {"Keypad 1, NumLock on", Effect::Character, '1', {"", "", "\x1bOq", "", "", "", "", ""}, "num_lock kp_1 num_lock"},
        {"Keypad 2, NumLock on", Effect::Character, '2', {"", "", "\x1bOr", "", "", "", "", ""}, "num_lock kp_2 num_lock"},
        {"Keypad 3, NumLock on", Effect::Character, '3', {"", "", "\x1bOs", "", "", "", "", ""}, "num_lock kp_3 num_lock"},
        {"Keypad 4, NumLock on", Effect::Character, '4', {"", "", "\x1bOt", "", "", "", "", ""}, "num_lock kp_4 num_lock"},
        {"Keypad 5, NumLock on", Effect::Character, '5', {"", "", "\x1bOu", "", "", "", "", ""}, "num_lock kp_5 num_lock"},
        {"Keypad 6, NumLock on", Effect::Character, '6', {"", "", "\x1bOv", "", "", "", "", ""}, "num_lock kp_6 num_lock"},
        {"Keypad 7, NumLock on", Effect::Character, '7', {"", "", "\x1bOw", "", "", "", "", ""}, "num_lock kp_7 num_lock"},
        {"Keypad 8, NumLock on", Effect::Character, '8', {"", "", "\x1bOx", "", "", "", "", ""}, "num_lock kp_8 num_lock"},
        {"Keypad 9, NumLock on", Effect::Character, '9', {"", "", "\x1bOy", "", "", "", "", ""}, "num_lock kp_9 num_lock"},
        {"Keypad dot, NumLock on", Effect::Character, '.', {"", "", "\x1bOn", "", "", "", "", ""}, "num_lock kp_decimal num_lock"},
    };
    // clang-format on
    return table;
}

namespace {

struct FaultGroup {
    Family family;
    std::vector<std::string_view> keys;
    std::string_view seen;
};

// What the program did instead, as last seen.
const std::vector<FaultGroup>& fault_groups() {
    static const std::vector<FaultGroup> groups = {};
    return groups;
}

}  // namespace

const std::vector<KnownFault>& known_faults() {
    static const std::vector<KnownFault> faults = [] {
        std::vector<KnownFault> all;
        for (const FaultGroup& group : fault_groups()) {
            for (const std::string_view key : group.keys) all.push_back({group.family, key, group.seen});
        }
        return all;
    }();
    return faults;
}

const KnownFault* known_fault(Family family, std::string_view key) {
    const auto& faults = known_faults();
    const auto found = std::find_if(faults.begin(), faults.end(),
                                    [&](const KnownFault& f) { return f.family == family && f.key == key; });
    return found == faults.end() ? nullptr : &*found;
}

namespace {

// The console's key names for a typed character (US layout).
std::string console_name(char c) {
    if (c >= 'A' && c <= 'Z') return std::string("shift-") + static_cast<char>(c - 'A' + 'a');
    if (c == ' ') return "spc";
    return {c};
}

std::vector<Stroke> typed(std::string_view text) {
    std::vector<Stroke> strokes;
    for (const char c : text) {
        Stroke s;
        s.bytes = std::string(1, c);
        s.console = console_name(c);
        s.effect = Effect::Character;
        s.code = static_cast<unsigned char>(c);
        strokes.push_back(s);
    }
    return strokes;
}

Stroke control(std::string_view bytes, std::string_view console, Effect effect) {
    Stroke s;
    s.bytes = bytes;
    s.console = console;
    s.effect = effect;
    return s;
}

void append(std::vector<Stroke>& to, const std::vector<Stroke>& more) { to.insert(to.end(), more.begin(), more.end()); }

std::string_view wire_of(const KeyRow& row, Family family) {
    return family == Family::LinuxConsole ? row.console : row.wire[static_cast<std::size_t>(family)];
}

// "ab cde fg" with the edit position on the e: two words back with Ctrl-B,
// then "cd" typed over itself. Every key of the table leaves a different
// line from there, in one mode or the other, once "XY" is typed after it.
EntryPlan probe(const KeyRow& row, Family family, bool insert) {
    EntryPlan entry;
    entry.key = row.name;
    append(entry.strokes, typed("ab cde fg"));
    entry.strokes.push_back(control("\x02", "ctrl-b", Effect::WordLeft));
    entry.strokes.push_back(control("\x02", "ctrl-b", Effect::WordLeft));
    append(entry.strokes, typed("cd"));
    if (insert) entry.strokes.push_back(control("\x12", "ctrl-r", Effect::ToggleInsert));
    Stroke key;
    key.bytes = family == Family::LinuxConsole ? std::string() : std::string(wire_of(row, family));
    key.console = family == Family::LinuxConsole ? std::string(row.console) : std::string();
    key.effect = row.effect;
    key.code = row.code;
    key.key = row.name;
    entry.strokes.push_back(key);
    if (row.effect == Effect::Enter) return entry;
    append(entry.strokes, typed("XY"));
    entry.strokes.push_back(control("\r", "ret", Effect::Enter));
    return entry;
}

EntryPlan filler() {
    EntryPlan entry;
    entry.strokes.push_back(control("\r", "ret", Effect::Enter));
    return entry;
}

void close_run(std::vector<RunPlan>& runs, RunPlan& run) {
    if (run.keys.empty()) return;
    while (run.entries.size() < 8) run.entries.push_back(filler());
    runs.push_back(std::move(run));
    run = RunPlan{};
}

}  // namespace

std::vector<RunPlan> plan_runs(Family family) {
    std::vector<RunPlan> runs;
    RunPlan shared;
    for (const KeyRow& row : key_table()) {
        if (row.effect == Effect::Break || wire_of(row, family).empty()) continue;
        const bool alone = known_fault(family, row.name) != nullptr;
        RunPlan own;
        RunPlan& run = alone ? own : shared;
        run.keys.push_back(row.name);
        run.entries.push_back(probe(row, family, true));
        run.entries.push_back(probe(row, family, false));
        if (alone) close_run(runs, own);
        if (shared.entries.size() == 8) close_run(runs, shared);
    }
    close_run(runs, shared);
    return runs;
}

std::vector<std::string> file_lines(const std::vector<std::string>& answers) {
    std::vector<std::string> lines = answers;
    if (lines.size() >= 4) std::swap(lines[2], lines[3]);
    return lines;
}

}  // namespace ktrl::testing
