// The answer editor's key table as data: what each key does to the line,
// and the bytes each family of terminals sends for it, written from the
// keys' documented behaviour and the terminals' own key strings, never
// from the program. A model of the editor (key_model.h) turns keys into the
// answers that KATREL.CFG must hold.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ktrl::testing {

// What a key does to the line being entered.
enum class Effect {
    Enter,         // to the end of the line, and the entry ends
    Backspace,     // the character before the edit position; at 0, the one under it
    Delete,        // the character under the edit position
    Left,          // one back, insert mode off
    Right,         // one forward, or a space added at the end; insert mode off
    Home,          // to 0; insert mode off
    End,           // to the end; insert mode off
    WordLeft,      // to the start of this or the previous word; insert mode off
    WordRight,     // to the start of the next word, or the end; insert mode off
    CutToEnd,      // everything from the edit position on; insert mode off
    ClearLine,     // the whole line; insert mode off
    ToggleInsert,  // overwrite mode to insert mode and back
    Tab,           // spaces up to the next multiple of 8, in the mode in force
    KeyLine,       // the function-key line shown or hidden; the line unchanged
    NothingOff,    // nothing but insert mode off
    Nothing,       // nothing at all
    Bell,          // the bell, nothing else
    Character,     // the key's character is entered
    Break,         // the program ends with its break report
};

// The terminals whose keys are typed, each as it comes.
enum class Family {
    XtermNormal,       // xterm with its cursor keys in normal mode (xterm-noapp)
    XtermApplication,  // xterm with the keypad mode on, as the program sets it
    Putty,             // PuTTY as it comes: TERM=xterm
    Rxvt,
    St,
    LinuxPty,      // the Linux console's bytes, reaching a pseudo-terminal (over ssh, say)
    AnsiSys,       // the DOS ANSI driver and PC-keyboard BBS clients
    Cons25,        // the FreeBSD console
    LinuxConsole,  // the Linux console itself, typed on its keyboard
};

inline constexpr std::size_t kPtyFamilies = 8;  // all but the console, in the order above

struct FamilyInfo {
    Family family;
    std::string_view name;  // for test names: letters, digits and underscores
    std::string_view term;
    bool application_cursor;  // whether the program's start puts the arrows in their SS3 form
    bool rings = true;        // whether the entry has a bell to ring (bel, or flash): ansi.sys has none
};

const std::vector<FamilyInfo>& pty_families();

struct KeyRow {
    std::string_view name;
    Effect effect;
    unsigned char code;  // the character, for Effect::Character
    // The bytes each pty family sends for the key, in the order of Family;
    // empty where the family sends for it what it sends for another key, or
    // nothing (those keys cannot be told apart there, and are not typed).
    std::array<std::string_view, kPtyFamilies> wire;
    // The keys typed on the console's keyboard, as QEMU's key names joined
    // by '-' for keys held together and by ' ' for keys in turn; empty
    // where the console cannot tell the key from another.
    std::string_view console;
};

const std::vector<KeyRow>& key_table();

// What the program still does wrong for a key on a family, as seen: such a
// key is typed in a run of its own, and its run may differ from the model.
struct KnownFault {
    Family family;
    std::string_view key;
    std::string_view seen;
};

const std::vector<KnownFault>& known_faults();
const KnownFault* known_fault(Family family, std::string_view key);

// One key as typed: its bytes (or key names on the console) and what the
// table says it does.
struct Stroke {
    std::string bytes;
    std::string console;
    Effect effect = Effect::Character;
    unsigned char code = 0;
    std::string_view key;  // the table's name, or "" for plain text typed around it
};

// One answer's keys, ended by Enter (or by the key under test itself).
struct EntryPlan {
    std::string_view key;  // the key under test, "" for an empty filler answer
    std::vector<Stroke> strokes;
};

// One configuration run: "c", Enter, then eight entries.
struct RunPlan {
    std::vector<std::string_view> keys;  // the keys under test in it
    std::vector<EntryPlan> entries;      // exactly eight
};

// Every key the family can send, each in two entries (insert mode on and
// off before it), four keys to a run; a key with a known fault in a run of
// its own, so that what it does wrong cannot spill into another key's answer.
std::vector<RunPlan> plan_runs(Family family);

// The first eight lines of KATREL.CFG: the answers in the file's order
// (the board's name on line 3, the output display on line 4).
std::vector<std::string> file_lines(const std::vector<std::string>& answers);

}  // namespace ktrl::testing
