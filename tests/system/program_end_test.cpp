#include "system/program_end.h"

#include <gtest/gtest.h>

#include <string>

namespace ktrl {
namespace {

// A host on a terminal that writes down what each end asks of it.
class RecordingHost final : public Host {
public:
    std::string calls;
    void install_handlers() override {}
    bool output_is_console() override { return true; }
    bool input_is_console() override { return true; }
    void take_terminal() override {}
    void give_back_terminal() override { calls += "give back;"; }
    void write_standard_output(std::string_view) override {}
    void pause_before_key_wait() override { calls += "pause;"; }
    void discard_typeahead() override { calls += "discard;"; }
    void wait_for_any_key() override { calls += "wait;"; }
    void hold_signals_to_the_end() override { calls += "hold;"; }
};

struct EndedRun {
    EndedRun()
        : host_installed(install_host(host)),
          report_installed(install_report_output({[this](std::string_view text) { shown += text; }, [] {}})) {
        start_program();
    }
    // The end `step` comes to: it must throw ProgramEnd with status 0.
    void expect_end(const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "the program did not end";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, 0);
        }
    }
    RecordingHost host;
    std::string shown;
    Installed host_installed;
    Installed report_installed;
};

// Keys typed while the report is written or during the pause do not end
// the key wait: they are discarded after the pause, and the wait comes last.
TEST(ProgramEnd, KeysTypedDuringThePauseAreDiscardedBeforeTheWait) {
    EndedRun run;
    run.expect_end([] { fail(Failure::disk_full); });
    EXPECT_EQ(run.host.calls, "pause;discard;wait;hold;give back;");
    EXPECT_EQ(run.shown.find("\r\nDisk full in module KTRLCNFG at address "), 0u);
    EXPECT_TRUE(run.shown.ends_with("\r\n\r\nHit any key to return to system\r\n")) << run.shown;
}

int closing_attempts = 0;

// The first close at the end fails; the second closes the rest.
void close_failing_once() {
    if (++closing_attempts == 1) fail(Failure::device_io_error);
}

// A failure while a normal end closes the files is reported like any other,
// the end goes on closing, and it becomes a failure end: one key wait.
TEST(ProgramEnd, AFailureWhileClosingIsReportedAndTheClosingGoesOn) {
    closing_attempts = 0;
    EndedRun run;
    const Installed hook = install_hook(HookSlot::file_end, close_failing_once);
    run.expect_end([] { end_program(); });
    EXPECT_EQ(closing_attempts, 2);
    EXPECT_EQ(run.shown.find("\r\nDevice I/O error in module KTRLCNFG at address "), 0u);
    EXPECT_EQ(run.host.calls, "pause;discard;wait;hold;give back;");
}

TEST(ProgramEnd, TheNormalEndWritesNothingAndWaitsForNoKey) {
    EndedRun run;
    run.expect_end([] { end_program(); });
    EXPECT_EQ(run.shown, "");
    EXPECT_EQ(run.host.calls, "hold;give back;");
}

}  // namespace
}  // namespace ktrl
