// Memory running out, through a seam in the allocator of this test program:
// at the start, and while an answer is read.
#include <gtest/gtest.h>

#include <new>

#include "console/answer_input.h"
#include "support/failing_allocator.h"
#include "support/fake_console.h"
#include "system/program_end.h"

namespace ktrl {
namespace {

using testing::ConsoleRig;

// No memory for the value of a line: "Out of string space" on the row that
// "Redo from start" would have taken, then the re-ask one row lower.
TEST(Memory, RunningOutWhileAnAnswerIsReadAsksAgain) {
    ConsoleRig rig;
    const std::string long_answer(100, 'v');
    rig.keys.add_batch(long_answer + "\r");
    rig.keys.add_batch("q\r");
    locate(5, 5);
    // The entry's line is copied first; then the value's own text.
    testing::fail_allocation_of(long_answer.size() + 1, 1);
    EXPECT_EQ(ask("Q: "), "q");
    rig.console.flush();
    EXPECT_EQ(rig.terminal.shown().row_text(8).substr(0, 19), "Out of string space");
    EXPECT_EQ(rig.terminal.shown().row_text(9).substr(0, 15), "Redo from start");
    EXPECT_EQ(rig.terminal.shown().row_text(10).substr(0, 4), "Q: q");
}

class ThrowingHost final : public Host {
public:
    void install_handlers() override { throw std::bad_alloc(); }
    bool output_is_console() override { return false; }
    bool input_is_console() override { return false; }
    void take_terminal() override {}
    void give_back_terminal() override {}
    void write_standard_output(std::string_view bytes) override { written += bytes; }
    void pause_before_key_wait() override {}
    void discard_typeahead() override {}
    Wakeup wait_for_any_key() override { return Wakeup::none; }
    void hold_signals_to_the_end() override {}
    std::string written;
};

TEST(Memory, RunningOutAtTheStartIsTheStartUpFailure) {
    ThrowingHost host;
    const Installed installed = install_host(host);
    try {
        start_program();
        FAIL() << "the start went on";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(host.written, "\r\nOut of memory\r\n");
}

}  // namespace
}  // namespace ktrl
