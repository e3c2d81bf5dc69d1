// A terminal as the program sees it: its size, and what it can show, as
// its terminfo entry (and what is known of the terminals that understate
// themselves there) says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ktrl {

struct TerminalSize {
    int rows;
    int columns;
};

enum class ColourDepth : std::uint8_t { none, sixteen, direct };
enum class CursorShapes : std::uint8_t { none, decscusr, linux_console };
enum class GlyphForm : std::uint8_t { utf8, code_page, table };

// What a terminal can do. The defaults are xterm's.
struct TerminalCapabilities {
    bool addressable = true;              // cursor addressing and clearing
    std::string clear = "\x1b[H\x1b[2J";  // home and erase the whole screen
    bool attributes = true;               // SGR at all: without a way to reset them, none is sent
    // The entry's own strings that reset the pen (sgr0) and hide and show
    // the cursor (civis, cnorm). Where sgr0 is the plain SGR reset, the reset
    // and the colours go out as one SGR; where civis and cnorm hold the DEC
    // private modes, those alone are sent.
    std::string attributes_off = "\x1b[0m";
    std::string cursor_off = "\x1b[?25l";
    std::string cursor_on = "\x1b[?25h";
    // The entry's own colour strings, instantiated for each PC colour
    // (foreground 0-15, background 0-7), where they are not the ANSI SGR
    // forms; empty where they are, and the colours go out in one SGR.
    std::vector<std::string> foreground_strings;
    std::vector<std::string> background_strings;
    ColourDepth colours = ColourDepth::sixteen;
    // Moves along the row: CSI C and CSI D (one column), CSI n C and CSI n D.
    // The terminal's own output processing turns a line feed into a carriage
    // return and line feed (ONLCR): a line feed alone goes to column 1.
    bool line_feed_returns = false;
    bool right_one = true;
    bool right_many = true;
    bool left_one = true;
    bool left_many = true;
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
    bool erase_line = true;
    bool scroll_region = true;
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
