#include "core/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace ktrl {
namespace {

// A refused position is recorded as a failure but does not stop the test, which then runs on from
// wherever the cursor was, so later mismatches may be only its consequence.
Screen screen_at(int row, int column) {
    Screen screen;
    EXPECT_TRUE(screen.locate(row, column));
    return screen;
}

// With length 0 there is no first character, and first_row and first_column only name the starting
// cell.
struct FitCase {
    int row, column;
    std::size_t length;
    int first_row, first_column;  // where the text's first character lands
    int end_row, end_column;      // the cursor after the line end
};

class FitRule : public ::testing::TestWithParam<FitCase> {};

// Text fits when its length is at most 81 minus the cursor column. From column 5 that is 76: 76
// characters stay on row 5, while 77 first move to row 6. Text that ends exactly in column 80
// leaves a wrap pending, and the line end must absorb it rather than add a second row.
TEST_P(FitRule, PlacesTextAndLineEnd) {
    const FitCase c = GetParam();
    Screen screen = screen_at(c.row, c.column);
    screen.print_line(std::string(c.length, 'x'));
    if (c.length > 0) {
        EXPECT_EQ(screen.cell(c.first_row, c.first_column).code, 'x');
    }
    // The cell to the left must still be blank, which catches text that starts a column too early.
    // Cases that start in column 1 have no such cell.
    if (c.first_column > 1) {
        EXPECT_EQ(screen.cell(c.first_row, c.first_column - 1).code, ' ');
    }
    EXPECT_EQ(screen.cursor_row(), c.end_row);
    EXPECT_EQ(screen.cursor_column(), c.end_column);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitRule,
                         ::testing::Values(FitCase{1, 1, 80, 1, 1, 2, 1},      // exactly one row: one line end, not two
                                           FitCase{5, 5, 76, 5, 5, 6, 1},      // fills columns 5 to 80
                                           FitCase{5, 5, 77, 6, 1, 7, 1},      // does not fit: starts on the next row
                                           FitCase{14, 1, 241, 14, 1, 18, 1},  // rows 14 to 16 and column 1 of row 17
                                           FitCase{7, 1, 0, 7, 1, 8, 1}));     // the empty text only ends the line

// From column 10 only 71 cells remain, so 200 characters start on row 4. They take 80 + 80 + 40
// cells, end at row 6, column 40, and the line end leaves the cursor on row 7.
TEST(ScreenFitRule, LongTextFromLaterColumnMovesToFreshRow) {
    Screen screen = screen_at(3, 10);
    screen.print_line(std::string(200, 'x'));
    EXPECT_EQ(screen.cell(3, 10).code, ' ');
    EXPECT_EQ(screen.cell(4, 1).code, 'x');
    EXPECT_EQ(screen.cell(6, 40).code, 'x');
    EXPECT_EQ(screen.cell(6, 41).code, ' ');
    EXPECT_EQ(screen.cursor_row(), 7);
}

TEST(ScreenNewLine, RowsAboveTheBottomOnlyMoveTheCursor) {
    Screen screen = screen_at(23, 40);
    screen.new_line();
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 1);
}

class NewLineAtBottom : public ::testing::TestWithParam<int> {};

// The parameter is the row on which the line end happens. Both 24 and 25 must scroll and leave the
// cursor on row 24, so a line end on the last row brings the cursor back into the scroll area.
TEST_P(NewLineAtBottom, ScrollsRowsOneTo24AndLeavesRow25) {
    Screen screen;
    for (int row = 1; row <= 25; ++row) {
        screen.locate(row, 1);
        // Each row gets its own letter, A on row 1 to X on row 24 and Y on row 25, so a letter
        // tells which row its cell came from.
        screen.write_char(static_cast<std::uint8_t>('A' + row - 1));
    }
    // Set after the letters are written, so that the fresh row's 0x0B can be told from the default
    // 0x07.
    screen.set_color(11, 0);
    screen.locate(GetParam(), 5);
    screen.new_line();
    EXPECT_EQ(screen.cell(1, 1).code, 'B');            // row 1 is lost
    EXPECT_EQ(screen.cell(23, 1).code, 'X');           // row 24 moved up
    EXPECT_EQ(screen.cell(24, 1), (Cell{' ', 0x0B}));  // new row in the current attribute
    EXPECT_EQ(screen.cell(25, 1).code, 'Y');           // never scrolls
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, NewLineAtBottom, ::testing::Values(24, 25));

// Column 81 can appear on either side: before the code it asks for a pending wrap, after it the
// wrap is expected to be pending.
struct ControlCase {
    std::uint8_t code;
    int row, column;          // cursor before
    int end_row, end_column;  // cursor after
};

class ControlCode : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCode, MovesTheCursorWithoutWriting) {
    const ControlCase c = GetParam();
    // locate refuses column 81, so that state is reached by going to column 80 and writing one
    // glyph there.
    Screen screen = screen_at(c.row, std::min(c.column, 80));
    if (c.column == 81) screen.write_char('x');  // leaves the wrap pending
    // The copy is taken after the preparing glyph, so only what the control code itself changes
    // can make the rows differ.
    const Screen before = screen;
    screen.write_char(c.code);
    EXPECT_EQ(screen.cursor_row(), c.end_row);
    EXPECT_EQ(screen.cursor_column(), c.end_column);
    // A tab does write, namely spaces, so it is exempt from the comparison.
    if (c.code != 9) {
        for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.row_text(row), before.row_text(row));
    }
}

// Tab stops are columns 1, 9, 17 and so on: from 9 or 12 the next is 17, and from 75 it is 81, a
// pending wrap. Codes 28 to 31 move right, left, up and down. Right and left cross to the
// neighbouring row at an edge, but nothing here moves between rows 24 and 25: 28 at row 24, column
// 80 and 31 on row 24 stay put, as do the moves that would leave row 25.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCode,
    ::testing::Values(ControlCase{7, 5, 5, 5, 5}, ControlCase{9, 5, 1, 5, 9}, ControlCase{9, 5, 9, 5, 17},
                      ControlCase{9, 5, 12, 5, 17}, ControlCase{9, 5, 75, 5, 81}, ControlCase{10, 5, 30, 6, 1},
                      ControlCase{13, 5, 30, 6, 1}, ControlCase{11, 12, 30, 1, 1}, ControlCase{28, 5, 30, 5, 31},
                      ControlCase{28, 5, 80, 6, 1}, ControlCase{28, 5, 81, 6, 1}, ControlCase{28, 24, 80, 24, 80},
                      ControlCase{28, 25, 80, 25, 80}, ControlCase{29, 5, 30, 5, 29}, ControlCase{29, 5, 1, 4, 80},
                      ControlCase{29, 1, 1, 1, 1}, ControlCase{29, 25, 1, 25, 1}, ControlCase{30, 5, 30, 4, 30},
                      ControlCase{30, 1, 30, 1, 30}, ControlCase{30, 25, 30, 25, 30}, ControlCase{31, 5, 30, 6, 30},
                      ControlCase{31, 24, 30, 24, 30}, ControlCase{31, 25, 30, 25, 30}));

// From column 3 the next stop is column 9, so exactly columns 3 to 8 are filled.
TEST(ScreenWriteChar, TabWritesSpacesInTheCurrentAttribute) {
    Screen screen = screen_at(5, 3);
    screen.set_color(11, 0);
    screen.write_char(9);
    for (int column = 3; column <= 8; ++column) EXPECT_EQ(screen.cell(5, column), (Cell{' ', 0x0B}));
}

TEST(ScreenWriteChar, FormFeedClears) {
    Screen screen = screen_at(5, 5);
    screen.write_char('x');
    screen.write_char(12);
    EXPECT_EQ(screen.cell(5, 5).code, ' ');
    EXPECT_EQ(screen.cursor_row(), 1);
}

// The first five codes fill columns 76 to 80 and the other three go to row 6. Code 0 is stored as
// 0, not turned into a space, and 8 and 127 take a cell like other glyphs instead of deleting one.
TEST(ScreenWriteChar, OtherCodesAreGlyphsAndWrapAtTheEdge) {
    Screen screen = screen_at(5, 76);
    const std::uint8_t codes[] = {0, 1, 6, 8, 14, 27, 127, 255};
    for (std::uint8_t code : codes) screen.write_char(code);
    EXPECT_EQ(screen.cell(5, 76).code, 0);
    EXPECT_EQ(screen.cell(5, 80).code, 14);
    EXPECT_EQ(screen.cell(6, 1).code, 27);
    EXPECT_EQ(screen.cell(6, 3).code, 255);
}

// The carriage return ends row 5 and the line feed ends the still empty row 6, so "cd" lands on
// row 7 and the closing line end gives row 8. put_teletype treats the same pair differently.
TEST(ScreenWriteChar, CarriageReturnAndLineFeedInTextAreTwoLineEnds) {
    Screen screen = screen_at(5, 1);
    screen.print_line("ab\r\ncd");
    EXPECT_EQ(screen.cell(5, 2).code, 'b');
    EXPECT_EQ(screen.row_text(6).substr(0, 2), "  ");
    EXPECT_EQ(screen.cell(7, 1).code, 'c');
    EXPECT_EQ(screen.cursor_row(), 8);
}

// Clearing reaches row 25 too, although scrolling does not.
TEST(ScreenClear, BlanksAllRowsInTheCurrentAttribute) {
    Screen screen;
    screen.print_line("text");
    screen.locate(25, 1);
    screen.write_char('z');
    screen.clear_screen();
    EXPECT_EQ(screen.cell(25, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 0x07}));
    screen.set_color(11, 0);
    screen.clear_screen();
    EXPECT_EQ(screen.cell(13, 40), (Cell{' ', 0x0B}));
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

// Each key label takes 8 columns, so the tenth starts at 1 + 9 * 8 = 73 and its two digits fill
// columns 73 and 74.
TEST(ScreenClear, RedrawsTheKeyLineWhileShown) {
    Screen screen;
    screen.set_key_line_shown(true);
    screen.clear_screen();
    EXPECT_EQ(screen.cell(25, 1).code, '1');
    EXPECT_EQ(screen.cell(25, 73).code, '1');
    EXPECT_EQ(screen.cell(25, 74).code, '0');
    EXPECT_EQ(screen.cell(25, 2).code, ' ');
}

// The key line, shown and hidden again, over a row that held other text in
// another colour: the ten numbers at columns 1, 9, ..., 73 and every other
// cell a blank, all in the colour in force; hidden, 80 blanks in it.
TEST(ScreenKeyLine, EveryCellInTheColourInForce) {
    const std::string shown_row = "1       2       3       4       5       6       7       8       9       10      ";
    Screen screen;
    ASSERT_TRUE(screen.locate(25, 1));
    for (int column = 1; column < 80; ++column) screen.write_char('x');
    ASSERT_TRUE(screen.set_color(14, 1));
    screen.set_key_line_shown(true);
    for (int column = 1; column <= 80; ++column) {
        const Cell want{static_cast<std::uint8_t>(shown_row[static_cast<std::size_t>(column - 1)]), 0x1E};
        EXPECT_EQ(screen.cell(25, column), want) << "column " << column;
    }
    ASSERT_TRUE(screen.set_color(4, 2));
    screen.set_key_line_shown(false);
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(screen.cell(25, column), (Cell{' ', 0x24})) << column;
}

// For a refused pair, attribute holds the default 0x07, since the call must leave the old value
// alone.
struct ColourCase {
    int foreground, background;
    bool accepted;
    std::uint8_t attribute;
};

class SetColor : public ::testing::TestWithParam<ColourCase> {};

TEST_P(SetColor, FormsTheAttributeOrRefuses) {
    const ColourCase c = GetParam();
    Screen screen;
    EXPECT_EQ(screen.set_color(c.foreground, c.background), c.accepted);
    EXPECT_EQ(screen.attribute(), c.attribute);
}

// The low four bits of the foreground go to bits 0 to 3, the low three bits of the background to
// bits 4 to 6, and a foreground of 16 or more sets bit 7. For 16 on 9 that is 0 + 0x10 + 0x80 =
// 0x90: the background's fourth bit is accepted but dropped.
INSTANTIATE_TEST_SUITE_P(Table, SetColor,
                         ::testing::Values(ColourCase{11, 0, true, 0x0B}, ColourCase{13, 0, true, 0x0D},
                                           ColourCase{7, 0, true, 0x07}, ColourCase{31, 15, true, 0xFF},
                                           ColourCase{16, 9, true, 0x90}, ColourCase{32, 0, false, 0x07},
                                           ColourCase{0, 16, false, 0x07}, ColourCase{-1, 0, false, 0x07}));

TEST(ScreenSetColor, RepaintsNothing) {
    Screen screen;
    screen.print_line("abc");
    screen.set_color(12, 0);
    EXPECT_EQ(screen.cell(1, 1).attr, 0x07);
}

struct LocateCase {
    int row, column;
    bool key_line;
    bool accepted;
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

// A refusal must move neither coordinate, even if one of them is valid, as the row is in 1,81.
// Starting from 3,3 makes a partial move visible. Row 25 is open to the cursor only while the key
// line is off.
TEST_P(Locate, AcceptsTheScreenAndRefusesTheRest) {
    const LocateCase c = GetParam();
    Screen screen;
    screen.set_key_line_shown(c.key_line);
    screen.locate(3, 3);
    EXPECT_EQ(screen.locate(c.row, c.column), c.accepted);
    EXPECT_EQ(screen.cursor_row(), c.accepted ? c.row : 3);
    EXPECT_EQ(screen.cursor_column(), c.accepted ? c.column : 3);
}

INSTANTIATE_TEST_SUITE_P(Table, Locate,
                         ::testing::Values(LocateCase{25, 1, false, true}, LocateCase{25, 80, false, true},
                                           LocateCase{25, 1, true, false}, LocateCase{24, 80, true, true},
                                           LocateCase{0, 1, false, false}, LocateCase{26, 1, false, false},
                                           LocateCase{1, 0, false, false}, LocateCase{1, 81, false, false}));

// The rows follow the terminal's text modes; the columns are always 80.
TEST(ScreenSize, FollowsTheTerminal) {
    const struct {
        int rows, model_rows;
    } cases[] = {{25, 25}, {24, 25}, {10, 25}, {42, 25}, {43, 43}, {49, 43}, {50, 50}, {60, 50}};
    for (const auto& c : cases) {
        const Screen screen = Screen::sized_for_terminal(c.rows);
        EXPECT_EQ(screen.rows(), c.model_rows) << c.rows;
        EXPECT_EQ(screen.columns(), 80) << c.rows;
    }
}

// The fixed row follows the model's height: with 50 rows, a line end on row 49 scrolls and row 50
// keeps its glyph.
TEST(ScreenSize, TallScreenScrollsAllButItsLastRow) {
    Screen screen(50, 80);
    screen.locate(50, 1);
    screen.write_char('s');
    screen.locate(49, 1);
    screen.new_line();
    EXPECT_EQ(screen.cursor_row(), 49);
    EXPECT_EQ(screen.cell(50, 1).code, 's');
}

// The renderer compares only what the model marks: every cell written, no
// other, and a scroll carries the marks of the rows it moves.
TEST(ScreenDamage, MarksExactlyTheCellsWritten) {
    Screen screen;
    // Drops the marks a new screen may start with, so that only the writes below are counted.
    screen.take_damage();
    screen.locate(5, 5);
    screen.print_line("abc");
    screen.locate(7, 80);
    screen.write_char('x');
    EXPECT_EQ(screen.damage(5).first, 5);
    EXPECT_EQ(screen.damage(5).last, 7);
    EXPECT_EQ(screen.damage(7).first, 80);
    for (int row : {1, 4, 6, 8, 24, 25}) EXPECT_FALSE(screen.damage(row).any()) << row;
    // The scroll moves the marks of row 5 to row 4 and those of row 7 to row 6. Row 5 takes over
    // the empty marks of row 6, and row 24 is marked from column 1 because it was blanked.
    screen.locate(24, 1);
    screen.new_line();
    EXPECT_EQ(screen.scrolls(), 1);
    EXPECT_EQ(screen.damage(4).first, 5);
    EXPECT_EQ(screen.damage(6).last, 80);
    EXPECT_FALSE(screen.damage(5).any());
    EXPECT_EQ(screen.damage(24).first, 1);
    EXPECT_FALSE(screen.damage(25).any());
    // Marks and scroll count are reset together, because the marks are given in row positions
    // after the counted scrolls.
    screen.take_damage();
    EXPECT_EQ(screen.scrolls(), 0);
    EXPECT_FALSE(screen.damage(4).any());
}

TEST(ScreenTeletype, CarriageReturnAndLineFeedAreOneLineEnd) {
    Screen screen = screen_at(5, 10);
    for (char c : std::string("\r\nDisk full\r\n")) screen.put_teletype(static_cast<std::uint8_t>(c));
    EXPECT_EQ(screen.row_text(6).substr(0, 9), "Disk full");
    EXPECT_EQ(screen.cursor_row(), 7);
    EXPECT_EQ(screen.cursor_column(), 1);
}

struct ByteCase {
    std::string before;  // written first with write_char
    std::string text;    // then printed
    std::string expected;
};

class ByteForm : public ::testing::TestWithParam<ByteCase> {};

// The text written before sets the column: four letters give 5, so 76 fit and 77 get a line end
// first; a tab gives 9, so 72 fit and 73 do not. Text that starts in column 1 gets no line end in
// front or inside, even at 100 characters. Code 11 goes out unchanged but returns the count to
// column 1.
TEST_P(ByteForm, WritesBytesWithItsOwnColumnCount) {
    const ByteCase c = GetParam();
    ByteText bytes;
    std::string out;
    for (char ch : c.before) bytes.write_char(static_cast<std::uint8_t>(ch), out);
    bytes.print_line(c.text, out);
    EXPECT_EQ(out, c.expected);
}

// The last case needs the explicit length of 6, because its text contains a zero byte that would
// otherwise end the string. That byte is left out of the output, while the bell passes through.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteForm,
    ::testing::Values(ByteCase{"", std::string(100, 'a'), std::string(100, 'a') + "\r\n"},
                      ByteCase{std::string(4, 'p'), std::string(76, 'a'),
                               std::string(4, 'p') + std::string(76, 'a') + "\r\n"},
                      ByteCase{std::string(4, 'p'), std::string(77, 'a'),
                               std::string(4, 'p') + "\r\n" + std::string(77, 'a') + "\r\n"},
                      ByteCase{"\t", std::string(72, 'a'), std::string("\t") + std::string(72, 'a') + "\r\n"},
                      ByteCase{"\t", std::string(73, 'a'), std::string("\t\r\n") + std::string(73, 'a') + "\r\n"},
                      ByteCase{"xy\r", std::string(80, 'a'), std::string("xy\r\n") + std::string(80, 'a') + "\r\n"},
                      ByteCase{"xy\x0b", std::string(80, 'a'), std::string("xy\x0b") + std::string(80, 'a') + "\r\n"},
                      ByteCase{"", std::string("a\nb\0c\x07", 6), std::string("a\r\nbc\x07\r\n")}));

// A text written whole comes out as its characters written one by one.
TEST(ByteText, TextIsItsCharactersOneByOne) {
    std::string every;
    for (int code = 0; code < 256; ++code) every += static_cast<char>(code);
    for (const std::string& text :
         {every, std::string("plain words\tand\r\nends\x0b"), std::string("a\tb"), std::string()}) {
        ByteText whole;
        ByteText single;
        std::string by_text;
        std::string by_char;
        whole.write_text(text, by_text);
        for (const char c : text) single.write_char(static_cast<std::uint8_t>(c), by_char);
        EXPECT_EQ(by_text, by_char);
        EXPECT_EQ(whole.column(), single.column());
    }
}

// Text that went out past the screen's rules (a report, a command's output)
// still counts towards the fit of the next line.
TEST(ByteText, PlainTextMovesTheColumnOnly) {
    ByteText bytes;
    std::string out;
    // No output string is passed, only the count moves. After 70 characters the column is 71 and
    // 10 cells remain, so the 11 that follow need a line end first.
    bytes.note_plain(std::string(70, 'c'));
    EXPECT_EQ(bytes.column(), 71);
    bytes.print_line(std::string(11, 'a'), out);
    EXPECT_EQ(out, "\r\n" + std::string(11, 'a') + "\r\n");
    bytes.note_plain("ab\r\ncd");
    EXPECT_EQ(bytes.column(), 3);
}

}  // namespace
}  // namespace ktrl
