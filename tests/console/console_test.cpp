// The console's string functions, and what it asks of the terminal after a
// command.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_console.h"

namespace ktrl {
namespace {

// A run of a character as the code page has it: the low byte of the code,
// and none at all for a count of 0.
TEST(RepeatChar, CountCopiesOfTheCodesLowByte) {
    EXPECT_EQ(repeat_char(0, 'x'), "");
    EXPECT_EQ(repeat_char(1, 220), "\xDC");
    EXPECT_EQ(repeat_char(3, 0x141), "AAA");
}

// After a command the terminal is asked where the cursor is, and how it
// answered decides how it is asked next time: with the attributes question
// as a fence while it answers both, the report alone once it answered only
// that, and not at all once it answered nothing.
TEST(CommandCursor, TheTerminalIsAskedAsItAnswered) {
    const struct {
        const char* what;
        CursorAnswer answer;
        std::vector<std::string> asked;
    } cases[] = {
        {"both answers", {std::pair{3, 1}, true}, {"\x1b[6n\x1b[c", "\x1b[6n\x1b[c"}},
        {"the report alone", {std::pair{3, 1}, false}, {"\x1b[6n\x1b[c", "\x1b[6n"}},
        {"nothing", {std::nullopt, false}, {"\x1b[6n\x1b[c"}},
    };
    for (const auto& c : cases) {
        testing::ConsoleRig rig;
        rig.keys.answer_cursor_questions(c.answer);
        for (const char* text : {"one", "two"}) {
            rig.console.take_back();  // as a command ends
            print_line(text);
        }
        EXPECT_EQ(rig.terminal.asked(), c.asked) << c.what;
    }
}

// A wake-up repaints only a screen that was drawn, and not while a
// command's text stands on the terminal: that stays until the program
// writes over it.
TEST(CommandCursor, AWakeupLeavesAnUndrawnScreenAndACommandsText) {
    testing::ConsoleRig rig;
    rig.console.repaint(Wakeup::continued);
    EXPECT_EQ(rig.terminal.writes(), 0);
    print_line("drawn");
    rig.console.flush();
    const int drawn = rig.terminal.writes();
    rig.console.take_back();  // as a command ends
    rig.console.repaint(Wakeup::continued);
    EXPECT_EQ(rig.terminal.writes(), drawn);
    rig.console.repaint(Wakeup::resized);
    EXPECT_EQ(rig.terminal.writes(), drawn);
}

}  // namespace
}  // namespace ktrl
