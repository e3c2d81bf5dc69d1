#include "core/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

#include "support/emulator.h"
#include "support/wrap_at_once.h"

namespace ktrl {
namespace {

using testing::Emulator;

// The terminal must show what the model holds, cell for cell, a blank's
// foreground too (the cursor over it takes that colour); a shorter terminal
// shows the key line on its own last row while it is on, else the model's
// row of that number. The first cell that differs is the failure.
::testing::AssertionResult shows(const Emulator& term, const Screen& model) {
    const int last_shows = model.key_line_shown() ? model.rows() : term.rows();
    for (int row = 1; row <= std::min(model.rows(), term.rows()); ++row) {
        const int model_row = term.rows() >= model.rows() || row < term.rows() ? row : last_shows;
        for (int column = 1; column <= std::min(model.columns(), term.columns()); ++column) {
            const Cell want = model.cell(model_row, column);
            const auto shown = term.cell(row, column);
            const int code = want.code == 0 ? ' ' : want.code;
            const bool blink_shown = want.code == ' ' || shown.blink == ((want.attr & 0x80) != 0);
            if (shown.code != code || shown.foreground != (want.attr & 0x0F) ||
                shown.background != ((want.attr >> 4) & 0x07) || !blink_shown) {
                return ::testing::AssertionFailure()
                       << "at " << row << "," << column << " the terminal shows code " << shown.code << " in "
                       << shown.foreground << " on " << shown.background << (shown.blink ? ", blinking" : "")
                       << "; the model holds code " << code << ", attribute 0x" << std::hex << int{want.attr};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct Rig {
    explicit Rig(int rows = 25, int columns = 80) : term(rows, columns), renderer(rows, columns, {}) {}
    std::string flush(Screen& model) {
        std::string bytes = renderer.frame(model);
        term.feed(bytes);
        return bytes;
    }
    Emulator term;
    Renderer renderer;
};

void draw_sample(Screen& screen) {
    screen.clear_screen();
    screen.set_color(13, 0);
    screen.print_line(std::string(15, '\xDC'));
    screen.set_color(10, 0);
    screen.locate(1, 20);
    screen.print_line(std::string(15, '\xC4'));
    screen.set_color(31, 4);
    screen.locate(10, 70);
    screen.print_line("blinking text that runs on");
    screen.set_color(7, 0);
    for (int code = 0; code < 256; ++code) {
        screen.locate(15 + code / 64, 1 + code % 64);
        if (code != 7 && code != 9 && code != 10 && code != 11 && code != 12 && code != 13 && (code < 28 || code > 31))
            screen.write_char(static_cast<std::uint8_t>(code));
    }
}

TEST(Renderer, FirstFrameShowsTheModel) {
    Rig rig;
    Screen model;
    rig.term.feed("garbage everywhere\x1b[10;10Hmore");
    draw_sample(model);
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

TEST(Renderer, LaterFramesSendOnlyTheDifference) {
    Rig rig;
    Screen model;
    draw_sample(model);
    rig.flush(model);
    model.set_color(11, 0);
    model.locate(5, 5);
    model.write_char('q');
    const std::string bytes = rig.flush(model);
    EXPECT_EQ(bytes, "\x1b[5;5H\x1b[96mq");
    EXPECT_TRUE(shows(rig.term, model));
    EXPECT_EQ(rig.flush(model), "");
}

TEST(Renderer, TypingAtTheCursorCostsTheCharacterAlone) {
    Rig rig;
    Screen model;
    model.clear_screen();
    model.locate(5, 71);
    model.show_cursor(CursorShape::underline);
    rig.flush(model);
    model.put_glyph('a');
    model.show_cursor(CursorShape::underline);
    EXPECT_EQ(rig.flush(model), "a");
    EXPECT_EQ(rig.term.cursor_column(), 72);
}

TEST(Renderer, ScrollingAndRunOnAcrossTheRightEdge) {
    Rig rig;
    Screen model;
    model.clear_screen();
    rig.flush(model);
    for (int i = 0; i < 30; ++i)
        model.print_line(std::string(static_cast<std::size_t>(70 + i), static_cast<char>('a' + i % 26)));
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

TEST(Renderer, RandomEditsStayInStep) {
    Rig rig;
    Screen model;
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const int op = static_cast<int>(random() % 10);
        if (op == 0)
            model.set_color(static_cast<int>(random() % 32), static_cast<int>(random() % 16));
        else if (op == 1)
            model.locate(1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80));
        else if (op == 2 && round % 50 == 0)
            model.clear_screen();
        else if (op == 3)
            model.print_line(std::string(random() % 100, static_cast<char>('a' + random() % 26)));
        else if (op == 4 && round % 20 == 0)
            model.set_key_line_shown(!model.key_line_shown());
        else if (op == 5 && round % 30 == 0)
            rig.renderer.forget();
        else
            model.write_char(static_cast<std::uint8_t>(random() % 256));
        if (random() % 4 == 0) {
            rig.flush(model);
            ASSERT_TRUE(shows(rig.term, model));
        }
    }
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

TEST(Renderer, ForgetRepaintsEverything) {
    Rig rig;
    Screen model;
    draw_sample(model);
    rig.flush(model);
    rig.term.feed("\x1b[H\x1b[2Jscribbled over by a command");
    rig.renderer.forget();
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

// What another program wrote stays until the model writes those cells, and
// moves with the model's scrolls; the cells the model writes are drawn even
// where it writes what it held before.
TEST(Renderer, ForeignTextStaysUntilTheModelWritesOverIt) {
    Rig rig;
    Screen model;
    model.clear_screen();
    rig.flush(model);
    rig.term.feed("\x1b[12;1Hforeign text\x1b[13;1Hmore of it");
    rig.renderer.forget_cells();
    model.locate(12, 1);
    model.write_char(' ');
    model.locate(5, 5);
    model.write_char('x');
    rig.flush(model);
    EXPECT_EQ(rig.term.row_text(12).substr(0, 12), " oreign text");
    EXPECT_EQ(rig.term.row_text(5).substr(4, 1), "x");
    model.locate(24, 1);
    model.new_line();
    rig.flush(model);
    EXPECT_EQ(rig.term.row_text(11).substr(0, 12), " oreign text");
    EXPECT_EQ(rig.term.row_text(12).substr(0, 10), "more of it");
    EXPECT_EQ(rig.term.row_text(4).substr(4, 1), "x");
    rig.renderer.forget();
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

// Whether every cell of the row is a blank on black.
::testing::AssertionResult blank_on_black(const Emulator& term, int row) {
    for (int column = 1; column <= term.columns(); ++column) {
        const auto cell = term.cell(row, column);
        if (cell.code != ' ' || cell.background != 0)
            return ::testing::AssertionFailure()
                   << "at " << row << "," << column << " code " << cell.code << " on " << cell.background;
    }
    return ::testing::AssertionSuccess();
}

// A scroll after another program wrote, and left its own pen in force:
// what it wrote moves up with the rows and stays unknown, so that a cell of
// it the model writes is drawn whatever the model held there; the rows the
// scroll brings in are drawn in the model's colour.
TEST(Renderer, AScrollAfterForeignOutputKeepsItUnknown) {
    for (const int scrolls : {1, 3}) {
        Rig rig;
        Screen model;
        model.clear_screen();
        rig.flush(model);
        rig.term.feed("\x1b[6;1H\x1b[41;33mforeign text");
        rig.renderer.forget_cells();
        model.locate(6 - scrolls, 1);  // known again, the cell the foreign text then scrolls to
        model.write_char(' ');
        rig.flush(model);
        model.locate(24, 1);
        for (int i = 0; i < scrolls; ++i) model.new_line();
        rig.flush(model);
        model.locate(6 - scrolls, 1);
        model.write_char(' ');
        rig.flush(model);
        EXPECT_EQ(rig.term.row_text(6 - scrolls).substr(0, 12), " oreign text") << scrolls;
        for (int row = 25 - scrolls; row <= 24; ++row) EXPECT_TRUE(blank_on_black(rig.term, row)) << scrolls;
    }
}

// The rows a scroll brings in are blank in whatever background the pen
// had; the model's own last colour is not the blank's. A terminal of the
// model's size scrolls in place, by its scroll area.
TEST(Renderer, AScrollDrawsTheNewRowsInTheirOwnColour) {
    Rig rig;
    Screen model;
    model.clear_screen();
    rig.flush(model);
    model.set_color(14, 1);
    model.locate(10, 1);
    model.write_char('y');
    rig.flush(model);
    model.set_color(7, 0);
    model.locate(24, 1);
    model.new_line();
    const std::string bytes = rig.flush(model);
    EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos) << "a terminal of the model's size scrolls in place";
    EXPECT_TRUE(blank_on_black(rig.term, 24));
    EXPECT_TRUE(shows(rig.term, model));
}

// On a terminal of 24 rows the key line takes the last row: the model's row
// 24 is the one hidden, and nothing of it shows there.
TEST(Renderer, OnATerminalOneRowShortTheKeyLineTakesTheLastRow) {
    Rig rig(24, 80);
    Screen model;
    model.clear_screen();
    model.locate(23, 1);
    for (const char c : std::string_view("row twenty-three")) model.write_char(static_cast<std::uint8_t>(c));
    model.locate(24, 1);
    for (const char c : std::string_view("row twenty-four")) model.write_char(static_cast<std::uint8_t>(c));
    model.set_key_line_shown(true);
    rig.flush(model);
    EXPECT_EQ(rig.term.row_text(23).substr(0, 16), "row twenty-three");
    EXPECT_EQ(rig.term.row_text(24), model.row_text(25));
    EXPECT_TRUE(shows(rig.term, model));
    // A cursor on the hidden row waits just above the key line.
    model.locate(24, 5);
    model.show_cursor(CursorShape::underline);
    rig.flush(model);
    EXPECT_EQ(rig.term.cursor_row(), 23);
}

TEST(Renderer, SmallerTerminalShowsTheTopLeftPart) {
    Rig rig(10, 30);
    Screen model;
    draw_sample(model);
    model.set_key_line_shown(true);
    model.locate(20, 70);
    model.show_cursor(CursorShape::start);
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
    EXPECT_EQ(rig.term.row_text(10).substr(0, 10), "1       2 ");  // the key line
    EXPECT_EQ(rig.term.cursor_row(), 9);                           // its own row is hidden: the one above the last
    EXPECT_EQ(rig.term.cursor_column(), 30);
}

TEST(Renderer, CursorVisibilityShapeAndHandBack) {
    Rig rig;
    Screen model;
    model.clear_screen();
    rig.flush(model);
    EXPECT_FALSE(rig.term.cursor_visible());
    model.show_cursor(CursorShape::half_block);
    rig.flush(model);
    EXPECT_TRUE(rig.term.cursor_visible());
    EXPECT_EQ(rig.term.cursor_shape(), 1);  // block
    model.show_cursor(CursorShape::underline);
    rig.flush(model);
    EXPECT_EQ(rig.term.cursor_shape(), 2);  // underline
    model.hide_cursor();                    // hidden again once it was shown
    rig.flush(model);
    EXPECT_FALSE(rig.term.cursor_visible());
    model.show_cursor(CursorShape::underline);
    rig.flush(model);
    EXPECT_TRUE(rig.term.cursor_visible());
    const std::string back = rig.renderer.hand_back();
    EXPECT_NE(back.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(back.find("\x1b[0 q"), std::string::npos);
}

TEST(Renderer, LinuxConsoleHasItsOwnCursorShapes) {
    TerminalCapabilities linux_console;
    linux_console.shapes = CursorShapes::linux_console;
    Renderer renderer(25, 80, linux_console);
    Screen model;
    model.show_cursor(CursorShape::half_block);
    EXPECT_NE(renderer.frame(model).find("\x1b[?4c"), std::string::npos);
    EXPECT_NE(renderer.hand_back().find("\x1b[?0c"), std::string::npos);
}

// What a renderer with `capabilities` sends for `text` at the top left of
// an erased screen.
std::string drawn_at_the_top(const TerminalCapabilities& capabilities, std::string_view text) {
    Renderer renderer(25, 80, capabilities);
    Screen model;
    model.clear_screen();
    renderer.frame(model);
    model.locate(1, 1);
    model.print_line(text);
    return renderer.frame(model);
}

// Glyphs in UTF-8 as code page 437's chart gives them: 0 shows as a space,
// the control codes as their pictures, and each run's first and last code.
TEST(Renderer, GlyphsGoOutInUtf8AsCodePage437ShowsThem) {
    const std::pair<char, std::string_view> chart[] = {
        {'\x00', " "},
        {'\x01', "\xE2\x98\xBA"},
        {'\x1F', "\xE2\x96\xBC"},
        {'A', "A"},
        {'\x7F', "\xE2\x8C\x82"},
        {'\x80', "\xC3\x87"},
        {'\x9F', "\xC6\x92"},
        {'\xB0', "\xE2\x96\x91"},
        {'\xC4', "\xE2\x94\x80"},
        {'\xDC', "\xE2\x96\x84"},
        {'\xE0', "\xCE\xB1"},
        {'\xFF', "\xC2\xA0"},
    };
    Renderer renderer(25, 80, TerminalCapabilities{});
    Screen model;
    model.clear_screen();
    renderer.frame(model);
    model.locate(1, 1);
    std::string sent;
    for (const auto& [code, utf8] : chart) {
        model.put_glyph(static_cast<std::uint8_t>(code));
        sent += utf8;
    }
    const std::string bytes = renderer.frame(model);
    EXPECT_NE(bytes.find(sent), std::string::npos) << ::testing::PrintToString(bytes);
}

TEST(Renderer, CodePageBytesGoOutUnchangedWhenTheLocaleSpeaksIt) {
    TerminalCapabilities code_page;
    code_page.glyphs = GlyphForm::code_page;
    EXPECT_EQ(drawn_at_the_top(code_page, "\xDC\x01"), "\xDC?");
}

// A table that stops short of a code shows it as a placeholder; the codes
// within it go out as the table says.
TEST(Renderer, ACodeBeyondTheGlyphTableIsAPlaceholder) {
    TerminalCapabilities latin1;
    latin1.glyphs = GlyphForm::table;
    latin1.glyph_table.assign(0x82, "#");
    latin1.glyph_in_alternate_set.assign(0x82, false);
    latin1.glyph_table['A'] = "A";
    EXPECT_EQ(drawn_at_the_top(latin1, "A\x81\x82\xFF"), "A#??");
}

TEST(Renderer, BellsAreSent) {
    Rig rig;
    Screen model;
    model.write_char(7);
    model.write_char(7);
    rig.flush(model);
    EXPECT_EQ(rig.term.bells(), 2);
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

struct CapabilityCase {
    const char* what;
    TerminalCapabilities capabilities;
    std::vector<std::string> never;  // sequences this terminal must not get
};

TerminalCapabilities make(void (*change)(TerminalCapabilities&)) {
    TerminalCapabilities capabilities;
    change(capabilities);
    return capabilities;
}

class Capabilities : public ::testing::TestWithParam<CapabilityCase> {};

// Whatever the terminal can do, it shows the model; and it gets nothing it
// did not declare.
TEST_P(Capabilities, ShowTheModelWithWhatTheyHave) {
    const CapabilityCase& c = GetParam();
    Emulator term;
    Renderer renderer(25, 80, c.capabilities);
    Screen model;
    std::string sent;
    const auto flush = [&] {
        const std::string bytes = renderer.frame(model);
        sent += bytes;
        term.feed(bytes);
    };
    draw_sample(model);
    model.show_cursor(CursorShape::half_block);
    flush();
    for (int i = 0; i < 30; ++i) model.print_line(std::string(static_cast<std::size_t>(50 + i), 'x'));
    model.locate(5, 1);
    model.print_line(std::string(80, ' '));
    model.show_cursor(CursorShape::underline);
    flush();
    if (c.capabilities.colours != ColourDepth::none && c.capabilities.attributes) {
        EXPECT_TRUE(shows(term, model));
    }
    sent += renderer.hand_back();
    for (const std::string& never : c.never) EXPECT_EQ(sent.find(never), std::string::npos) << c.what << " " << never;
    if (c.capabilities.colours == ColourDepth::none) {
        const std::regex colour("\x1b\\[([0-9]*;)*(3[0-8]|4[0-8]|9[0-7])(;[0-9]*)*m");
        EXPECT_FALSE(std::regex_search(sent, colour)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Capabilities,
    ::testing::Values(
        CapabilityCase{"xterm-256color", TerminalCapabilities{}, {"38;2", "\x1b[?4c"}},
        CapabilityCase{"xterm-256color, direct",
                       make([](TerminalCapabilities& c) { c.colours = ColourDepth::direct; }),
                       {"\x1b[9", "95m", "92m", "96m", "97m", "91m"}},
        CapabilityCase{"vt100",
                       make([](TerminalCapabilities& c) {
                           c.colours = ColourDepth::none;
                           c.cursor_visibility = false;
                           c.shapes = CursorShapes::none;
                           c.back_colour_erase = false;
                           c.clear = "\x1b[H\x1b[J";
                       }),
                       {"\x1b[?25", " q", "\x1b[2J"}},
        CapabilityCase{"ansi",
                       make([](TerminalCapabilities& c) {
                           c.cursor_visibility = false;
                           c.shapes = CursorShapes::none;
                       }),
                       {"\x1b[?25", " q"}},
        CapabilityCase{"linux", make([](TerminalCapabilities& c) { c.shapes = CursorShapes::linux_console; }), {" q"}},
        CapabilityCase{"screen",
                       make([](TerminalCapabilities& c) {
                           c.back_colour_erase = false;
                           c.shapes = CursorShapes::none;
                       }),
                       {" q", "\x1b[K"}},
        CapabilityCase{"no SGR reset",
                       make([](TerminalCapabilities& c) { c.attributes = false; }),
                       {"\x1b[0m", "\x1b[0;", "\x1b[9", "\x1b[5m", "\x1b[25m"}},
        CapabilityCase{"no parametrised moves",
                       make([](TerminalCapabilities& c) {
                           c.right_by = MoveStrings();
                           c.left_by = MoveStrings();
                       }),
                       {"2C", "3C", "4C", "2D", "3D"}}));

// Back along a row, a carriage return and a short move right can beat a
// long move left.
TEST(Renderer, BackAlongARowByTheLineStartWhereItIsShorter) {
    Rig rig;
    Screen model;
    model.clear_screen();
    model.hide_cursor();
    rig.flush(model);
    model.locate(10, 60);
    model.write_char('x');
    rig.flush(model);
    model.locate(10, 2);
    model.write_char('y');
    const std::string bytes = rig.flush(model);
    EXPECT_NE(bytes.find("\r\x1b[Cy"), std::string::npos) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(shows(rig.term, model));
}

// What a wrap-at-once terminal makes of the first frame of a model that
// `draw` writes in bright white on blue. Where `painted`, its erases leave
// the terminal's own background, so that every blank is written, the last
// one too.
template <typename Draw>
testing::WrapAtOnce wrap_at_once_first_frame(bool painted, Draw draw) {
    TerminalCapabilities ansi;
    ansi.back_colour_erase = !painted;
    ansi.last_cell_scrolls = true;
    ansi.pending_wrap = false;
    Renderer renderer(25, 80, ansi);
    Screen model;
    model.clear_screen();
    model.set_color(15, 1);
    draw(model);
    testing::WrapAtOnce terminal;
    terminal.feed(renderer.frame(model));
    return terminal;
}

TEST(Renderer, AWrapAtOnceTerminalNeverScrollsAndIsAddressedAfresh) {
    const testing::WrapAtOnce terminal = wrap_at_once_first_frame(true, [](Screen& model) {
        for (int row = 1; row <= 25; ++row) {
            model.locate(row, 80);
            model.write_char('E');                // the last column of every row
            if (row < 24) model.write_char('S');  // and the next row's first cell
        }
    });
    EXPECT_FALSE(terminal.scrolled);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(terminal.printed[static_cast<std::size_t>(row)][80], row < 25) << row;
        if (row > 1 && row < 25) {
            EXPECT_TRUE(terminal.printed[static_cast<std::size_t>(row)][1]) << row;
        }
    }
}

// Where erases leave blanks to the erase, rows written whole in one pen go
// out as runs; the last column still ends each, so that the last row's last
// cell is never written and no row's end scrolls the screen.
TEST(Renderer, AWrapAtOnceTerminalTakesWholeRowsAndNeverScrolls) {
    const testing::WrapAtOnce terminal = wrap_at_once_first_frame(false, [](Screen& model) {
        for (int row = 23; row <= 25; ++row) {
            model.locate(row, 1);
            for (int column = 1; column <= 80; ++column) model.put_glyph('E');
        }
    });
    EXPECT_FALSE(terminal.scrolled);
    for (int row = 23; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(terminal.printed[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                      row < 25 || column < 80)
                << row << "," << column;
        }
    }
}

// The Linux console erases without the pen's intensity: blanks in a bright
// foreground are written as spaces, never left to an erase, and so they show
// in their own colour (the cursor over them too).
TEST(Renderer, BrightBlanksAreWrittenWhereAnEraseDropsTheIntensity) {
    TerminalCapabilities console;
    console.shapes = CursorShapes::linux_console;
    console.erase_keeps_bright = false;
    Renderer renderer(25, 80, console);
    Screen model;
    model.set_color(11, 0);
    model.clear_screen();
    model.locate(5, 5);
    model.set_color(7, 0);
    model.print_line("grey");
    const std::string bytes = renderer.frame(model);
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), ' '), 25 * 80 - 80);
    EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos);
    const auto clear = bytes.find(console.clear);
    ASSERT_NE(clear, std::string::npos);
    const std::string before_clear = bytes.substr(0, clear);
    EXPECT_FALSE(std::regex_search(before_clear, std::regex("9[0-7](;[0-9]+)*m$"))) << before_clear;
}

// Without colours, an erase already gives every blank as it looks: nothing
// is painted, bce or not.
TEST(Renderer, WithoutColoursBlanksAreLeftToTheErase) {
    TerminalCapabilities vt100;
    vt100.colours = ColourDepth::none;
    vt100.back_colour_erase = false;
    Renderer renderer(25, 80, vt100);
    Screen model;
    model.clear_screen();
    model.locate(5, 5);
    model.print_line("text");
    const std::string bytes = renderer.frame(model);
    EXPECT_LT(std::count(bytes.begin(), bytes.end(), ' '), 10);
}

// The entry's own reset and cursor strings: aixterm's reset also selects the
// primary font and set, amiga hides the cursor with a sequence of its own.
// A reset that ends in the plain SGR reset goes out with the colours as one.
TEST(Renderer, SendsTheEntrysOwnResetAndCursorStrings) {
    TerminalCapabilities other;
    other.attributes_off = "\x1b[0;10m\x1b(B";
    other.cursor_off = "\x1b[0 p";
    other.cursor_on = "\x1b[ p";
    other.shapes = CursorShapes::none;
    Renderer renderer(25, 80, other);
    Screen model;
    model.clear_screen();
    model.print_line("text");
    const std::string first = renderer.frame(model);
    EXPECT_TRUE(first.starts_with("\x1b[0 p\x1b[0;10m\x1b(B\x1b[37;40m")) << ::testing::PrintToString(first);
    model.show_cursor(CursorShape::underline);
    EXPECT_NE(renderer.frame(model).find("\x1b[ p"), std::string::npos);
    EXPECT_TRUE(renderer.hand_back().starts_with("\x1b[0;10m\x1b(B"));

    TerminalCapabilities xterm;
    xterm.attributes_off = "\x1b(B\x1b[m";
    Renderer combined(25, 80, xterm);
    EXPECT_TRUE(combined.frame(model).find("\x1b(B\x1b[0;37;40m") != std::string::npos);
}

std::vector<std::pair<std::string, int>> instantiations;

std::string recorded_instantiation(const std::string& form, int number) {
    instantiations.emplace_back(form, number);
    return "<" + form + std::to_string(number) + ">";
}

// The entry's parametrised colours are made for the colours a frame uses,
// each once, with the entry's number for the PC colour.
TEST(Renderer, ColoursMadeFromTheEntrysFormsWhenFirstWanted) {
    instantiations.clear();
    ColourStrings::Forms forms{"f", "b", {}, {}, recorded_instantiation};
    for (std::size_t pc = 0; pc < 16; ++pc) forms.foreground_numbers[pc] = 100 + static_cast<int>(pc);
    for (std::size_t pc = 0; pc < 8; ++pc) forms.background_numbers[pc] = 200 + static_cast<int>(pc);
    TerminalCapabilities entry;
    entry.colour_strings = ColourStrings(forms);
    Renderer renderer(25, 80, entry);
    Screen model;
    model.clear_screen();
    model.set_color(13, 1);
    model.print_line("x");
    model.set_color(7, 0);
    model.print_line("y");
    model.set_color(13, 1);
    model.print_line("z");
    const std::string bytes = renderer.frame(model);
    EXPECT_NE(bytes.find("<f113><b201>x"), std::string::npos) << ::testing::PrintToString(bytes);
    EXPECT_NE(bytes.find("<f107><b200>y"), std::string::npos) << ::testing::PrintToString(bytes);
    std::sort(instantiations.begin(), instantiations.end());
    const std::vector<std::pair<std::string, int>> each_once{{"b", 200}, {"b", 201}, {"f", 107}, {"f", 113}};
    EXPECT_EQ(instantiations, each_once);
}

// A test's own list of fewer colours than the PC has leaves the rest empty.
TEST(Renderer, FewerColourStringsLeaveTheRestEmpty) {
    const ColourStrings few({"<f0>", "<f1>"}, {"<b0>"});
    EXPECT_EQ(few.foreground(1), "<f1>");
    EXPECT_EQ(few.foreground(2), "");
    EXPECT_EQ(few.background(0), "<b0>");
    EXPECT_EQ(few.background(7), "");
}

// Colours through the entry's own strings where they are not the ANSI SGR
// forms, as linux-16color's, which brighten with bold.
TEST(Renderer, ColoursThroughTheEntrysOwnStrings) {
    TerminalCapabilities other;
    std::vector<std::string> foregrounds;
    std::vector<std::string> backgrounds;
    foregrounds.reserve(16);
    backgrounds.reserve(8);
    for (int pc = 0; pc < 16; ++pc) foregrounds.push_back("<f" + std::to_string(pc) + ">");
    for (int pc = 0; pc < 8; ++pc) backgrounds.push_back("<b" + std::to_string(pc) + ">");
    other.colour_strings = ColourStrings(foregrounds, backgrounds);
    Renderer renderer(25, 80, other);
    Screen model;
    model.clear_screen();
    model.set_color(13, 1);
    model.print_line("x");
    const std::string bytes = renderer.frame(model);
    EXPECT_TRUE(bytes.starts_with("\x1b[?25l\x1b[0m<f7><b0>")) << ::testing::PrintToString(bytes);
    EXPECT_NE(bytes.find("<f13><b1>x"), std::string::npos) << ::testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find("\x1b[3"), std::string::npos);
}

// Without bce, the blanks of a cleared screen are painted, not left to the
// erase.
TEST(Renderer, WithoutBackColourEraseBlanksArePainted) {
    TerminalCapabilities screen;
    screen.back_colour_erase = false;
    Renderer renderer(25, 80, screen);
    Screen model;
    model.clear_screen();
    const std::string bytes = renderer.frame(model);
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), ' '), 25 * 80 - 1);
}

// A row blanked to its end goes as one erase where the terminal keeps the
// pen's background in it.
// The screen is erased in the attribute most of its blanks have, counted
// exactly: blanks in yellow on blue from the top left, side by side, then
// blanks in light grey on black, each between two glyphs, one more or one
// fewer than the blue ones.
TEST(Renderer, TheEraseTakesTheAttributeOfMostBlanks) {
    const struct {
        int blue_blanks;
        std::string_view erase;
    } cases[] = {{667, "\x1b[0;93;44m\x1b[H\x1b[2J"}, {666, "\x1b[0;37;40m\x1b[H\x1b[2J"}};
    for (const auto& c : cases) {
        Screen model;
        model.clear_screen();
        for (int i = 0; i < 2000; ++i) {
            const bool blue = i < c.blue_blanks;
            if (!blue && (i - c.blue_blanks) % 2 != 0) continue;  // a grey blank, left as cleared
            model.set_color(blue ? 14 : 7, blue ? 1 : 0);
            model.locate(1 + i / 80, 1 + i % 80);
            model.put_glyph(blue ? ' ' : 'x');
        }
        Renderer renderer(25, 80, TerminalCapabilities{});
        const std::string bytes = renderer.frame(model);
        EXPECT_NE(bytes.find(c.erase), std::string::npos) << c.blue_blanks << ": " << ::testing::PrintToString(bytes);
    }
}

TEST(Renderer, BlanksToTheEndOfTheRowAreOneErase) {
    Rig rig;
    Screen model;
    draw_sample(model);
    rig.flush(model);
    model.locate(16, 1);
    model.print_line(std::string(80, ' '));
    const std::string bytes = rig.flush(model);
    EXPECT_NE(bytes.find("\x1b[K"), std::string::npos);
    EXPECT_LT(bytes.size(), 20u);
    EXPECT_TRUE(shows(rig.term, model));
}

// An erase takes the row's last blanks from four on, where it is no longer
// than they are; three go as spaces.
TEST(Renderer, AnEraseFromFourBlanksOn) {
    for (const int blanks : {3, 4}) {
        Rig rig;
        Screen model;
        model.clear_screen();
        model.set_color(7, 0);
        model.locate(3, 1);
        model.print_line(std::string(80, 'x'));
        rig.flush(model);
        model.locate(3, 81 - blanks);
        model.print_line(std::string(static_cast<std::size_t>(blanks), ' '));
        const std::string bytes = rig.flush(model);
        EXPECT_EQ(bytes.find("\x1b[K") != std::string::npos, blanks == 4) << ::testing::PrintToString(bytes);
        EXPECT_TRUE(shows(rig.term, model));
    }
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// A terminal shorter and narrower than the model cannot follow a scroll in
// place: the rows it shows are compared and drawn again instead.
TEST(Renderer, ScrollsOnASmallerTerminalStayInStep) {
    Rig rig(10, 30);
    Screen model;
    model.clear_screen();
    rig.flush(model);
    for (int i = 0; i < 40; ++i) {
        model.print_line("row " + std::to_string(i));
        if (i % 7 == 0) rig.flush(model);
    }
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// One erase only where every cell to the end of the row is blank: a glyph in
// the last column stays.
TEST(Renderer, AnEraseNeverTakesTheLastGlyphOfARow) {
    Rig rig;
    Screen model;
    model.clear_screen();
    model.locate(7, 1);
    model.print_line(std::string(79, 'x') + "y");
    rig.flush(model);
    model.locate(7, 1);
    model.print_line(std::string(40, ' '));
    model.locate(7, 41);
    model.print_line(std::string(39, ' '));
    rig.flush(model);
    EXPECT_EQ(rig.term.row_text(7), std::string(79, ' ') + "y");
    EXPECT_TRUE(shows(rig.term, model));
}

// Short but wide: the scroll area cannot be followed in place, the key line
// stays on the last row, and the rows hidden above it never show.
TEST(Renderer, AShortWideTerminalKeepsTheKeyLineBelow) {
    Rig rig(10, 100);
    Screen model;
    model.clear_screen();
    model.set_key_line_shown(true);
    rig.flush(model);
    for (int i = 0; i < 40; ++i) {
        model.print_line("line " + std::to_string(i));
        if (i % 5 == 0) rig.flush(model);
    }
    model.locate(12, 1);
    model.print_line("hidden row");
    rig.flush(model);
    EXPECT_TRUE(shows(rig.term, model));
    EXPECT_EQ(rig.term.row_text(10).substr(0, 9), "1       2");
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// The keypad mode goes on with the first frame, off with each hand-back, and
// on again with the next frame that draws; a flush with nothing to draw after
// the last hand-back must not take the terminal again.
TEST(Renderer, KeypadModeAroundEachHandBack) {
    TerminalCapabilities st;
    st.keypad_on = "\x1b[?1h\x1b=";
    st.keypad_off = "\x1b[?1l\x1b>";
    Renderer renderer(25, 80, st);
    Screen model;
    model.clear_screen();
    EXPECT_TRUE(renderer.frame(model).starts_with(st.keypad_on));
    EXPECT_EQ(renderer.frame(model).find(st.keypad_on), std::string::npos);
    EXPECT_TRUE(renderer.hand_back().ends_with(st.keypad_off));
    model.show_cursor(CursorShape::start);  // as the console leaves it
    EXPECT_EQ(renderer.frame(model), "");
    model.write_char('x');
    EXPECT_TRUE(renderer.frame(model).starts_with(st.keypad_on));
}

}  // namespace
}  // namespace ktrl

namespace ktrl {
namespace {

// An entry of eight colours, whose bright colours are its bold with the
// normal ones, as the PC-style ANSI terminals take them.
TerminalCapabilities bright_by_bold() {
    TerminalCapabilities ansi;
    ansi.attributes_off = "\x1b[0;10m";
    std::vector<std::string> foregrounds = ansi_foregrounds();
    std::copy(foregrounds.begin(), foregrounds.begin() + 8, foregrounds.begin() + 8);
    ansi.colour_strings.replace_foregrounds(foregrounds);
    ansi.bright_with = "\x1b[1m";
    return ansi;
}

// Bright colours go out as bold with the colour, in one SGR with it; only
// the reset takes bold off, and the colours follow it.
TEST(Renderer, BrightColoursByBoldWhereTheEntryHasFewerThanSixteen) {
    Renderer renderer(25, 80, bright_by_bold());
    Screen model;
    model.clear_screen();
    renderer.frame(model);
    for (const auto& [colour, text] : {std::pair{13, "x"}, std::pair{5, "y"}, std::pair{13, "z"}, std::pair{11, "w"}}) {
        model.set_color(colour, 0);
        model.write_char(static_cast<std::uint8_t>(*text));
    }
    const std::string bytes = renderer.frame(model);
    EXPECT_NE(bytes.find("\x1b[1;35mx\x1b[0;10;35;40my\x1b[1mz\x1b[36mw"), std::string::npos)
        << ::testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find("\x1b[9"), std::string::npos);
}

// A command gets the PC's light grey on black in the entry's own colour
// strings, not the terminal's own pen; the end gives the terminal's back.
TEST(Renderer, ACommandIsLentTheLightGreyOnBlack) {
    for (const bool bold : {false, true}) {
        Renderer renderer(25, 80, bold ? bright_by_bold() : TerminalCapabilities{});
        Screen model;
        model.clear_screen();
        model.set_color(11, 0);
        model.print_line("bright");
        const std::string lent = renderer.frame_and_lend(model);
        const std::string pen = bold ? "\x1b[0;10;37;40m" : "\x1b[37m";
        EXPECT_TRUE(lent.ends_with(pen + "\x1b[0 q\x1b[?25h")) << ::testing::PrintToString(lent);
        EXPECT_TRUE(renderer.hand_back().starts_with(bold ? "\x1b[0;10m" : "\x1b[0m"));
    }
}

// The entry's own one-column steps where they are shorter than its
// parametrised moves, and no byte it lacks: without cr, nel, or a line
// feed of its own, a new row is addressed.
TEST(Renderer, MovesWithTheEntrysOwnSteps) {
    TerminalCapabilities dos;
    dos.to_line_start.clear();
    dos.next_line.clear();
    dos.index_down.clear();
    dos.down_one = "\x1b[B";
    dos.left_one = "\x1b[D";
    dos.alert.clear();
    Renderer renderer(25, 80, dos);
    Screen model;
    model.clear_screen();
    model.hide_cursor();
    renderer.frame(model);
    const auto type_then_go_back = [&model](Renderer& renderer) {
        model.locate(3, 10);
        for (const char c : {'a', 'b', 'c'}) model.write_char(static_cast<std::uint8_t>(c));
        std::string bytes = renderer.frame(model);
        model.locate(3, 11);
        model.write_char('x');
        model.write_char(7);
        return bytes + renderer.frame(model);
    };
    const std::string bytes = type_then_go_back(renderer);
    EXPECT_NE(bytes.find("abc\x1b[2Dx"), std::string::npos) << ::testing::PrintToString(bytes);
    model.locate(4, 1);
    model.write_char('y');
    const std::string next = renderer.frame(model);
    EXPECT_EQ(next, "\x1b[4Hy") << ::testing::PrintToString(next);
    for (const char foreign : {'\r', '\n', '\a', '\b'}) EXPECT_EQ((bytes + next).find(foreign), std::string::npos);

    TerminalCapabilities xterm;
    Renderer steps(25, 80, xterm);
    model.clear_screen();
    steps.frame(model);
    const std::string stepped = type_then_go_back(steps);
    EXPECT_NE(stepped.find("abc\b\bx\a"), std::string::npos) << ::testing::PrintToString(stepped);
}

// Where the terminal's output processing returns the carriage with each
// line feed, the entry's line feed alone starts the next row; elsewhere its
// cr comes first. A flash stands in for a bell the entry lacks.
TEST(Renderer, NextRowByTheEntrysLineFeed) {
    for (const bool returns : {false, true}) {
        TerminalCapabilities vt100;
        vt100.next_line.clear();
        vt100.line_feed_returns = returns;
        vt100.alert = "\x1b[?5h\x1b[?5l";
        Renderer renderer(25, 80, vt100);
        Screen model;
        model.clear_screen();
        model.hide_cursor();
        renderer.frame(model);
        model.locate(3, 1);
        model.write_char('a');
        model.locate(4, 1);
        model.write_char('b');
        model.write_char(7);
        EXPECT_EQ(renderer.frame(model), std::string("\x1b[3Ha") + (returns ? "\n" : "\r\n") + "b\x1b[?5h\x1b[?5l");
    }
}

}  // namespace
}  // namespace ktrl
