// A terminal as the program sees it: its size, and what it can show, as
// its terminfo entry (and what is known of the terminals that understate
// themselves there) says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ktrl {

struct TerminalSize {
    int rows;
    int columns;
};

enum class ColourDepth : std::uint8_t { none, sixteen, direct };
enum class CursorShapes : std::uint8_t { none, decscusr, linux_console };
enum class GlyphForm : std::uint8_t { utf8, code_page, table };

// PC colours run black, blue, green, cyan, red...; ANSI (and terminfo's
// setaf) colours run black, red, green, yellow, blue...: the ANSI number of
// each PC colour of the eight.
inline constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// The longest move along a row that the renderer asks for: one model row.
inline constexpr int kLongestMove = 80;

// The ANSI forms of an xterm, which the defaults below hold.
std::vector<std::string> ansi_foregrounds();  // PC colours 0-15, 8-15 by SGR 90-97
std::vector<std::string> ansi_backgrounds();  // PC colours 0-7

// A parametrised move along a row for each count from 1 to kLongestMove.
// Most entries write the count as a plain decimal between fixed text
// (CSI %p1%d C); such a move is made where it is first wanted, since a
// screen needs a few of the 80. Others are written out. Empty where there
// are none.
class MoveStrings {
public:
    MoveStrings() = default;
    MoveStrings(std::string before, std::string after)
        : before_(std::move(before)), after_(std::move(after)), plain_(true) {}
    explicit MoveStrings(std::vector<std::string> written) : made_(std::move(written)) {}  // [n]: n columns

    // The move of `count` columns; empty where there is none.
    const std::string& by(int count) const {
        const auto index = static_cast<std::size_t>(count);
        if (count >= 1 && index < made_.size() && !made_[index].empty()) return made_[index];
        return made_for(count);
    }

private:
    const std::string& made_for(int count) const;

    std::string before_;
    std::string after_;
    bool plain_ = false;
    mutable std::vector<std::string> made_;
};

// The strings that set each PC colour, foreground 0-15 and background 0-7:
// written out (the ANSI forms, or a test's own), or made from the entry's
// parametrised strings where a colour is first wanted. A screen shows a few
// of the 24, and the library's instantiation of each costs as much as
// drawing a row. Empty where there are none.
class ColourStrings {
public:
    // The string `form` makes for the colour `number`, padding left out.
    using Instantiate = std::string (*)(const std::string& form, int number);
    struct Forms {
        std::string foreground;
        std::string background;
        std::array<int, 16> foreground_numbers{};  // the entry's number of each PC colour
        std::array<int, 8> background_numbers{};
        Instantiate instantiate = nullptr;
    };

    ColourStrings() = default;
    ColourStrings(const std::vector<std::string>& foregrounds, const std::vector<std::string>& backgrounds);
    explicit ColourStrings(Forms forms) : forms_(std::move(forms)) {}

    const std::string& foreground(int pc) const;
    const std::string& background(int pc) const;
    void replace_foregrounds(const std::vector<std::string>& foregrounds);

private:
    const std::string& made(std::optional<std::string>& slot, const std::string& form, int number) const;

    Forms forms_;
    mutable std::array<std::optional<std::string>, 16> foregrounds_;
    mutable std::array<std::optional<std::string>, 8> backgrounds_;
};

// What a terminal can do: the entry's own strings, padding left out, each
// empty where the entry has none. The defaults are xterm's.
struct TerminalCapabilities {
    TerminalCapabilities() = default;
    // Without the defaults' colour and move tables, for a description that
    // reads its own from the entry: building them only to drop them would
    // cost the start as much as reading the entry's.
    struct WithoutTables {};
    explicit TerminalCapabilities(WithoutTables) : colour_strings(), right_by(), left_by() {}
    // Defined apart: the capabilities are handed on and dropped in several
    // places, and their members' code at each would be more code than the
    // rest of the start runs.
    TerminalCapabilities(const TerminalCapabilities& other);
    TerminalCapabilities(TerminalCapabilities&& other) noexcept;
    TerminalCapabilities& operator=(const TerminalCapabilities& other);
    TerminalCapabilities& operator=(TerminalCapabilities&& other) noexcept;
    ~TerminalCapabilities();

    bool addressable = true;              // cursor addressing and clearing
    std::string clear = "\x1b[H\x1b[2J";  // home and erase the whole screen
    bool attributes = true;               // attributes at all: without a way to reset them, none is sent
    // The pen's reset (sgr0), and the strings that hide and show the cursor
    // (civis, cnorm); where civis and cnorm hold the DEC private modes, those
    // alone (the named addition).
    std::string attributes_off = "\x1b[0m";
    std::string cursor_off = "\x1b[?25l";
    std::string cursor_on = "\x1b[?25h";
    // The entry's colour strings (setaf and setab, else setf and setb) for
    // each PC colour. Where `bright_with` is not empty, the bright
    // foregrounds are the normal ones, and that string (the entry's bold)
    // goes with them; only the reset takes it off again.
    ColourStrings colour_strings{ansi_foregrounds(), ansi_backgrounds()};
    std::string bright_with;
    std::string blink_on = "\x1b[5m";  // blink: only the reset ends it
    ColourDepth colours = ColourDepth::sixteen;
    // Cursor moves: one step (cr, cud1, cuu1, cub1, cuf1, ind, nel), and the
    // parametrised cuf and cub instantiated for 1 to kLongestMove columns
    // (empty where the entry has none).
    std::string to_line_start = "\r";
    std::string down_one = "\n";
    std::string up_one = "\x1b[A";
    std::string left_one = "\b";
    std::string right_one = "\x1b[C";
    std::string index_down = "\n";
    std::string next_line =
        "\x1b"
        "E";
    MoveStrings right_by{"\x1b[", "C"};
    MoveStrings left_by{"\x1b[", "D"};
    // The terminal's own output processing turns a line feed into a carriage
    // return and line feed (ONLCR): a line feed alone goes to column 1.
    bool line_feed_returns = false;
    std::string alert = "\a";       // bel, else flash, else nothing
    bool back_colour_erase = true;  // erases fill with the pen's background
    // Erases fill with the pen's bright foreground too; the Linux console's
    // drop its intensity, so that such blanks must be written as spaces.
    bool erase_keeps_bright = true;
    // The terminal wraps as soon as a character fills the last column (am
    // without xenl): its last cell is never written, which would scroll it.
    bool last_cell_scrolls = false;
    // Writing the last column leaves a wrap pending (am with xenl), so that
    // the next character goes to the next row's start; elsewhere the cursor
    // is addressed afresh after the last column.
    bool pending_wrap = true;
    bool erase_line = true;     // el, as CSI K
    bool scroll_region = true;  // csr, in its ANSI form, and ind
    bool cursor_visibility = true;
    CursorShapes shapes = CursorShapes::decscusr;
    std::string keypad_on;   // sent with the first frame
    std::string keypad_off;  // part of the hand-back
    GlyphForm glyphs = GlyphForm::utf8;
    // For GlyphForm::table: the bytes that show each code in the terminal's
    // own character set (never a C1 control).
    std::vector<std::string> glyph_table;
    // Which of those are a byte of the terminal's alternate (line-drawing)
    // character set, and the strings that switch to it and back: a run of
    // line glyphs goes out in one switch.
    std::vector<bool> glyph_in_alternate_set;
    std::string alternate_set_on;
    std::string alternate_set_off;
};

}  // namespace ktrl
