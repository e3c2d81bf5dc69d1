#include "core/renderer.h"

#include <gtest/gtest.h>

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
// row of that number.
void expect_shows(const Emulator& term, const Screen& model) {
    const int last_shows = model.key_line_shown() ? model.rows() : term.rows();
    for (int row = 1; row <= std::min(model.rows(), term.rows()); ++row) {
        const int model_row = term.rows() >= model.rows() || row < term.rows() ? row : last_shows;
        for (int column = 1; column <= std::min(model.columns(), term.columns()); ++column) {
            const Cell want = model.cell(model_row, column);
            const auto shown = term.cell(row, column);
            const int code = want.code == 0 ? ' ' : want.code;
            ASSERT_EQ(shown.code, code) << row << "," << column;
            ASSERT_EQ(shown.foreground, want.attr & 0x0F) << row << "," << column;
            ASSERT_EQ(shown.background, (want.attr >> 4) & 0x07) << row << "," << column;
            if (want.code != ' ') {
                ASSERT_EQ(shown.blink, (want.attr & 0x80) != 0) << row << "," << column;
            }
        }
    }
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
            expect_shows(rig.term, model);
        }
    }
    rig.flush(model);
    expect_shows(rig.term, model);
}

TEST(Renderer, ForgetRepaintsEverything) {
    Rig rig;
    Screen model;
    draw_sample(model);
    rig.flush(model);
    rig.term.feed("\x1b[H\x1b[2Jscribbled over by a command");
    rig.renderer.forget();
    rig.flush(model);
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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

TEST(Renderer, CodePageBytesGoOutUnchangedWhenTheLocaleSpeaksIt) {
    TerminalCapabilities code_page;
    code_page.glyphs = GlyphForm::code_page;
    Renderer renderer(25, 80, code_page);
    Screen model;
    model.clear_screen();
    renderer.frame(model);
    model.locate(1, 1);
    model.print_line("\xDC\x01");
    EXPECT_EQ(renderer.frame(model), "\xDC?");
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
    if (c.capabilities.colours != ColourDepth::none && c.capabilities.attributes) expect_shows(term, model);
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
                           c.right_many = false;
                           c.left_many = false;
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
    expect_shows(rig.term, model);
}

TEST(Renderer, AWrapAtOnceTerminalNeverScrollsAndIsAddressedAfresh) {
    TerminalCapabilities ansi;
    ansi.back_colour_erase = false;  // every blank painted, the last one too
    ansi.last_cell_scrolls = true;
    ansi.pending_wrap = false;
    Renderer renderer(25, 80, ansi);
    Screen model;
    model.clear_screen();
    model.set_color(15, 1);
    for (int row = 1; row <= 25; ++row) {
        model.locate(row, 80);
        model.write_char('E');                // the last column of every row
        if (row < 24) model.write_char('S');  // and the next row's first cell
    }
    testing::WrapAtOnce terminal;
    terminal.feed(renderer.frame(model));
    EXPECT_FALSE(terminal.scrolled);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(terminal.printed[static_cast<std::size_t>(row)][80], row < 25) << row;
        if (row > 1 && row < 25) {
            EXPECT_TRUE(terminal.printed[static_cast<std::size_t>(row)][1]) << row;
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

// Colours through the entry's own strings where they are not the ANSI SGR
// forms, as linux-16color's, which brighten with bold.
TEST(Renderer, ColoursThroughTheEntrysOwnStrings) {
    TerminalCapabilities other;
    for (int pc = 0; pc < 16; ++pc) other.foreground_strings.push_back("<f" + std::to_string(pc) + ">");
    for (int pc = 0; pc < 8; ++pc) other.background_strings.push_back("<b" + std::to_string(pc) + ">");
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
    expect_shows(rig.term, model);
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
