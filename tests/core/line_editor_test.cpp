#include "core/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

namespace ktrl {
namespace {

Key k(KeyName name) { return Key{name, 0}; }
Key ch(char c) { return character_key(static_cast<std::uint8_t>(c)); }

// Leaves the editor as after plain typing: overwrite mode, with the position behind the last
// character.
LineEditor typed(std::string_view text) {
    LineEditor editor;
    for (char c : text) editor.apply(ch(c));
    return editor;
}

// The text in start is typed first, then the keys are applied; line, position and insert_mode are
// the state expected after the last of them.
struct EditCase {
    const char* name;
    const char* start;      // typed first
    std::vector<Key> keys;  // then these
    const char* line;
    std::size_t position;
    bool insert_mode;
};

class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, KeysChangeLinePositionAndMode) {
    const EditCase& c = GetParam();
    LineEditor editor = typed(c.start);
    for (Key key : c.keys) editor.apply(key);
    EXPECT_EQ(editor.line(), c.line) << c.name;
    EXPECT_EQ(editor.position(), c.position) << c.name;
    EXPECT_EQ(editor.insert_mode(), c.insert_mode) << c.name;
}

const Key kIns = Key{KeyName::insert, 0};

// Tab stops lie at multiples of 8, so a tab from position 5 adds three spaces and one from 8 adds
// eight. Moving with left or end switches insert mode off, while backspace, tab and the function
// keys keep it. Words are letters between separators: from the end of "one -- two" the first
// word_left stops at 7 and the second at 0, passing over the dashes.
INSTANTIATE_TEST_SUITE_P(
    Table, Editing,
    ::testing::Values(
        EditCase{"overwrite", "abcd", {k(KeyName::home), ch('X')}, "Xbcd", 1, false},
        EditCase{"insert", "abcd", {k(KeyName::home), kIns, ch('X')}, "Xabcd", 1, true},
        EditCase{"backspace", "abcd", {k(KeyName::backspace)}, "abc", 3, false},
        EditCase{"backspace keeps insert", "abcd", {kIns, k(KeyName::backspace)}, "abc", 3, true},
        EditCase{
            "backspace at 0 removes the first", "abcd", {k(KeyName::home), k(KeyName::backspace)}, "bcd", 0, false},
        EditCase{"backspace on empty", "", {k(KeyName::backspace)}, "", 0, false},
        EditCase{"del", "abcd", {k(KeyName::home), k(KeyName::del)}, "bcd", 0, false},
        EditCase{"del at the end", "abcd", {k(KeyName::del)}, "abcd", 4, false},
        EditCase{"left", "abcd", {kIns, k(KeyName::left)}, "abcd", 3, false},
        EditCase{"left at 0", "", {k(KeyName::left)}, "", 0, false},
        EditCase{"right inside", "abcd", {k(KeyName::home), k(KeyName::right)}, "abcd", 1, false},
        EditCase{"right at the end adds a space", "ab", {k(KeyName::right)}, "ab ", 3, false},
        EditCase{"end", "abcd", {k(KeyName::home), kIns, k(KeyName::end)}, "abcd", 4, false},
        EditCase{"ctrl-end", "abcd", {k(KeyName::left), k(KeyName::left), k(KeyName::erase_to_end)}, "ab", 2, false},
        EditCase{"esc", "abcd", {kIns, k(KeyName::erase_line)}, "", 0, false},
        EditCase{"ins twice", "", {kIns, kIns}, "", 0, false},
        EditCase{"tab from 0", "", {k(KeyName::tab)}, "        ", 8, false},
        EditCase{"tab from 5", "abcde", {k(KeyName::tab)}, "abcde   ", 8, false},
        EditCase{"tab from 8", "abcdefgh", {k(KeyName::tab)}, "abcdefgh        ", 16, false},
        EditCase{"tab keeps insert", "ab", {k(KeyName::home), kIns, k(KeyName::tab)}, "        ab", 8, true},
        EditCase{"word left from the end", "one two", {k(KeyName::word_left)}, "one two", 4, false},
        EditCase{"word left twice", "one two", {k(KeyName::word_left), k(KeyName::word_left)}, "one two", 0, false},
        EditCase{"word left over separators",
                 "one -- two",
                 {k(KeyName::word_left), k(KeyName::word_left)},
                 "one -- two",
                 0,
                 false},
        EditCase{"word right from 0", "one two", {k(KeyName::home), k(KeyName::word_right)}, "one two", 4, false},
        EditCase{"word right to the end",
                 "one two",
                 {k(KeyName::home), k(KeyName::word_right), k(KeyName::word_right)},
                 "one two",
                 7,
                 false},
        EditCase{"ctrl-j switches insert off", "a", {kIns, k(KeyName::line_feed)}, "a", 1, false},
        EditCase{"function keys keep insert",
                 "a",
                 {kIns, k(KeyName::function), k(KeyName::bell), k(KeyName::none)},
                 "a",
                 1,
                 true},
        EditCase{"control characters enter",
                 "",
                 {Key{KeyName::character, 1}, Key{KeyName::character, 15}},
                 "\x01\x0f",
                 2,
                 false},
        EditCase{"no line end or end-of-file code enters",
                 "ab",
                 {Key{KeyName::character, 13}, Key{KeyName::character, 10}, Key{KeyName::character, 26}},
                 "ab",
                 2,
                 false}));

TEST(LineEditor, ACodeTheFileCannotHoldRingsTheBell) {
    for (const std::uint8_t code : {10, 13, 26}) {
        LineEditor editor = typed("ab");
        EXPECT_TRUE(editor.apply(Key{KeyName::character, code}).bell) << int(code);
        // The refused code is left out of the group but its neighbours enter, so "ab" becomes
        // "abcd"; the key applied on its own just before added nothing.
        const EditOutcome group = editor.enter_group(std::string("c") + char(code) + "d");
        EXPECT_TRUE(group.bell) << int(code);
        EXPECT_EQ(editor.line(), "abcd") << int(code);
    }
}

TEST(LineEditor, TheLimitIs255InBothModes) {
    LineEditor editor = typed(std::string(255, 'a'));
    EXPECT_TRUE(editor.apply(ch('b')).bell);
    EXPECT_EQ(editor.line().size(), 255u);
    editor.apply(k(KeyName::home));
    editor.apply(kIns);
    // At the start of a full line in insert mode, a character or a tab would push the line past
    // 255, so both are refused.
    EXPECT_TRUE(editor.apply(ch('b')).bell);
    EXPECT_TRUE(editor.apply(k(KeyName::tab)).bell);
    EXPECT_TRUE(editor.apply(k(KeyName::end)).bell == false);
    // Right at the end of the line would add a space, the 256th character; end just above moves
    // without adding and stays silent.
    EXPECT_TRUE(editor.apply(k(KeyName::right)).bell);
    // Overwriting inside a full line is always taken.
    editor.apply(k(KeyName::home));
    EXPECT_FALSE(editor.apply(ch('Z')).bell);
    EXPECT_EQ(editor.line()[0], 'Z');
    EXPECT_EQ(editor.line().size(), 255u);
}

// A pasted or piped line keeps its start: what fits goes in, one bell for
// the rest, and nothing from later groups is spliced on.
TEST(LineEditor, AGroupTakesWhatFitsWithOneBellForTheRest) {
    LineEditor editor = typed(std::string(240, 'a'));
    // 240 and 16 make 256, one too many: 15 characters enter from position 240 and the last one
    // costs the bell. The next group finds no room at all, which is reported as kNothingChanged.
    const EditOutcome cut = editor.enter_group(std::string(16, 'b'));
    EXPECT_TRUE(cut.bell);
    EXPECT_EQ(cut.changed_from, 240u);
    EXPECT_EQ(editor.line(), std::string(240, 'a') + std::string(15, 'b'));
    const EditOutcome refused = editor.enter_group("cc");
    EXPECT_TRUE(refused.bell);
    EXPECT_EQ(refused.changed_from, EditOutcome::kNothingChanged);
    EXPECT_EQ(editor.line().size(), 255u);
}

TEST(LineEditor, ATabGoesInWholeOrNotAtAll) {
    // The next tab stop after 250 is 256, which takes six spaces where five are left, so the tab
    // is refused and the line is not filled up to 255.
    LineEditor editor = typed(std::string(250, 'a'));
    EXPECT_TRUE(editor.apply(Key{KeyName::tab}).bell);
    EXPECT_EQ(editor.line().size(), 250u);
}

TEST(LineEditor, EnterAndBreakGoToTheEnd) {
    LineEditor editor = typed("abc");
    // The position is moved away first; otherwise it would stand at the end already and the check
    // below would prove nothing.
    editor.apply(k(KeyName::home));
    const EditOutcome done = editor.apply(k(KeyName::enter));
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(editor.position(), 3u);
    LineEditor other = typed("xy");
    other.apply(k(KeyName::home));
    EXPECT_TRUE(other.apply(k(KeyName::break_key)).broke);
    EXPECT_EQ(other.position(), 2u);
}

TEST(LineEditor, ReportsWhatToDrawAgain) {
    LineEditor editor = typed("abcdef");
    editor.apply(k(KeyName::left));
    editor.apply(k(KeyName::left));
    // Two steps left put the position at 4, so backspace removes the character at 3 and drawing
    // starts there. The old length of 6 tells the view how far the longer line reached.
    const EditOutcome removed = editor.apply(k(KeyName::backspace));
    EXPECT_EQ(removed.changed_from, 3u);
    EXPECT_EQ(removed.old_length, 6u);
    EXPECT_TRUE(editor.apply(k(KeyName::key_line)).toggle_key_line);
}

// The view against the screen model.
struct ViewRig {
    explicit ViewRig(int row, int column) {
        screen.locate(row, column);
        // The view takes its starting cell from the cursor, so it can be made only after the
        // locate; the optional holds the place until then.
        view.emplace(screen);
    }
    void type(std::string_view text) {
        for (char c : text) view->show(editor.apply(ch(c)), editor);
    }
    void press(KeyName name) { view->show(editor.apply(k(name)), editor); }
    Screen screen;
    LineEditor editor;
    std::optional<EntryView> view;
};

TEST(EntryView, RunsOnAtTheRightEdgeAndKeepsTheCursorWithin) {
    ViewRig rig(5, 71);
    // Columns 71 to 80 take exactly these ten characters.
    rig.type("0123456789");
    EXPECT_EQ(rig.screen.cell(5, 80).code, '9');
    EXPECT_EQ(rig.screen.cursor_row(), 6);  // waits at column 1 of the next row
    EXPECT_EQ(rig.screen.cursor_column(), 1);
    rig.type("A");
    EXPECT_EQ(rig.screen.cell(6, 1).code, 'A');
    // The A left the position at 11, in column 2 of row 6; one step left reaches column 1, the
    // second crosses the edge to column 80 of row 5.
    rig.press(KeyName::left);
    rig.press(KeyName::left);
    EXPECT_EQ(rig.screen.cursor_row(), 5);  // back from column 1 to column 80 above
    EXPECT_EQ(rig.screen.cursor_column(), 80);
}

// The cursor at the end of the line stands on what the screen shows there;
// only at column 1 of the next row is that cell blanked for the line's end.
TEST(EntryView, TheCellAfterTheEndIsLeftAsItIs) {
    ViewRig rig(5, 75);
    rig.screen.locate(5, 77);
    rig.screen.write_char('Z');
    rig.screen.locate(5, 75);
    rig.type("ab");
    EXPECT_EQ(rig.screen.cell(5, 77).code, 'Z');
    EXPECT_EQ(rig.screen.cursor_column(), 77);
}

// Right at the end adds a space to the line: it is drawn over whatever the
// screen showed in that cell, in the colour in force, as a typed space is.
TEST(EntryView, RightAtTheEndWritesItsSpaceOverOldText) {
    ViewRig rig(5, 75);
    rig.screen.locate(5, 77);
    rig.screen.write_char('Z');
    rig.screen.locate(5, 75);
    rig.type("ab");
    rig.screen.set_color(14, 1);
    rig.press(KeyName::right);
    EXPECT_EQ(rig.editor.line(), "ab ");
    EXPECT_EQ(rig.screen.cell(5, 77), (Cell{' ', 0x1E}));
    EXPECT_EQ(rig.screen.cursor_column(), 78);
}

TEST(EntryView, AShorterLineIsBlankedBehindIt) {
    ViewRig rig(5, 71);
    // Twelve characters fill columns 71 to 80 of row 5 and two cells of row 6. After three
    // deletions nine remain, so column 80 and both cells below must turn blank.
    rig.type("0123456789AB");
    rig.press(KeyName::home);
    rig.press(KeyName::del);
    rig.press(KeyName::del);
    rig.press(KeyName::del);
    EXPECT_EQ(rig.screen.row_text(5).substr(70), "3456789AB ");
    EXPECT_EQ(rig.screen.cell(6, 1).code, ' ');
    EXPECT_EQ(rig.screen.cell(6, 2).code, ' ');
    rig.press(KeyName::erase_line);
    EXPECT_EQ(rig.screen.row_text(5).substr(70), std::string(10, ' '));
    EXPECT_EQ(rig.screen.cursor_column(), 71);
}

TEST(EntryView, ScrollsPastTheLastScrollingRow) {
    ViewRig rig(24, 70);
    rig.screen.locate(25, 1);
    rig.screen.write_char('S');
    rig.screen.place_cursor(24, 70);
    // Made again because the cursor has been to row 25 since the first view was made.
    rig.view.emplace(rig.screen);
    // Eleven characters fit in columns 70 to 80 and nine go to the next row. Row 24 is the last
    // that scrolls, so the first part moves up to row 23, while the S in row 25 stays.
    rig.type(std::string(20, 'x'));
    EXPECT_EQ(rig.screen.cell(23, 80).code, 'x');
    EXPECT_EQ(rig.screen.cell(24, 9).code, 'x');
    EXPECT_EQ(rig.screen.cursor_row(), 24);
    EXPECT_EQ(rig.screen.cursor_column(), 10);
    EXPECT_EQ(rig.screen.cell(25, 1).code, 'S');
    EXPECT_EQ(rig.view->scrolls(), 1);
}

// Characters inserted near the start push the line's end below the scroll
// area while the cursor stands higher: the area still scrolls by one.
TEST(EntryView, InsertedTextScrollsWhereTheEndRunsBelow) {
    ViewRig rig(24, 1);
    rig.type(std::string(70, 'x'));
    rig.press(KeyName::home);
    rig.press(KeyName::insert);
    // The line is now 90 characters: 80 fill row 23 after the scroll and ten stand in row 24, with
    // the cursor behind the last i.
    rig.type(std::string(20, 'i'));
    EXPECT_EQ(rig.view->scrolls(), 1);
    EXPECT_EQ(rig.screen.row_text(23).substr(0, 21), std::string(20, 'i') + "x");
    EXPECT_EQ(rig.screen.row_text(24).substr(0, 10), std::string(10, 'x'));
    EXPECT_EQ(rig.screen.cursor_row(), 23);
    EXPECT_EQ(rig.screen.cursor_column(), 21);
}

TEST(EntryView, APromptEndingInColumn80StartsTheEntryOnTheNextRow) {
    Screen screen;
    screen.locate(5, 75);
    for (char c : std::string("123456")) screen.write_char(static_cast<std::uint8_t>(c));
    // Six characters from column 75 end in column 80. Column 81 means that the cursor waits past
    // the edge; making the view settles it at the start of row 6.
    EXPECT_EQ(screen.cursor_column(), 81);
    EntryView view(screen);
    EXPECT_EQ(screen.cursor_row(), 6);
    EXPECT_EQ(screen.cursor_column(), 1);
}

}  // namespace
}  // namespace ktrl
