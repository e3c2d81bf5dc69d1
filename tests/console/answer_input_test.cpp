// The answer input on fake keys and a fake terminal: what reaches the
// terminal, and in how many writes.
#include "console/answer_input.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace ktrl {
namespace {

using testing::ConsoleRig;
using testing::Emulator;

// 2000 characters pasted in reads of 500: the answer keeps the first 255,
// every group past them rings the bell, yet each read costs one write, the
// bells in it.
TEST(AnswerInput, APasteCostsOneWritePerRead) {
    ConsoleRig rig;
    for (int i = 0; i < 4; ++i) rig.keys.add_batch(std::string(500, 'p'));
    rig.keys.add_batch("\r");
    locate(5, 5);
    const Answer answer = ask("Prompt: ");
    rig.console.flush();
    EXPECT_EQ(answer, std::string(255, 'p'));
    EXPECT_EQ(rig.keys.reads(), 5);
    EXPECT_EQ(rig.terminal.writes(), rig.keys.reads() + 1);  // and the last frame
    EXPECT_GE(rig.terminal.bells(), (2000 - 256) / 16);
    EXPECT_EQ(rig.terminal.shown().row_text(5).substr(4, 8), "Prompt: ");
}

// Keys typed ahead go in together and are drawn together.
TEST(AnswerInput, KeysTypedAheadAreOneFrame) {
    ConsoleRig rig;
    rig.keys.add_batch("one, two\r\"one, two\"\r");
    locate(5, 5);
    EXPECT_EQ(ask("Q: "), "one, two");
    rig.console.flush();
    EXPECT_EQ(rig.terminal.writes(), 2);
    EXPECT_EQ(rig.terminal.shown().row_text(7).substr(0, 15), "Redo from start");
    EXPECT_EQ(rig.terminal.shown().row_text(8).substr(0, 13), "Q: \"one, two\"");
}

// Woken while asking, by a resize or a continue after the terminal lost what
// it showed: the whole screen is shown again, at the terminal's new size,
// before the next key is read.
TEST(AnswerInput, AWakeupShowsTheWholeScreenAgain) {
    struct Case {
        Wakeup woken;
        TerminalSize size;
    };
    for (const Case& c : {Case{Wakeup::resized, {40, 120}}, Case{Wakeup::continued, {25, 80}}}) {
        ConsoleRig rig;
        rig.keys.add_batch("a");
        rig.keys.add_wakeup(c.woken, [&rig, &c] { rig.terminal.lose_what_it_shows(c.size); });
        rig.keys.add_batch("b\r");
        locate(3, 1);
        write_text("Drawn before");
        locate(5, 5);
        EXPECT_EQ(ask("Q: "), "ab");
        rig.console.flush();
        const Emulator& shown = rig.terminal.shown();
        EXPECT_EQ(shown.rows(), c.size.rows);
        EXPECT_EQ(shown.row_text(3).substr(0, 12), "Drawn before") << shown.rows();
        EXPECT_EQ(shown.row_text(5).substr(0, 10), "    Q: ab ") << shown.rows();
    }
}

}  // namespace
}  // namespace ktrl
