#include "system/program_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace ktrl {
namespace {

// A run with no terminal to take over, whose give-back is recorded among
// the closes.
class RecordingHost final : public Host {
public:
    explicit RecordingHost(std::string& events) : events_(events) {}
    void install_handlers() override {}
    bool output_is_console() override { return false; }
    bool input_is_console() override { return false; }
    void take_terminal() override {}
    void give_back_terminal() override { events_ += "give back;"; }
    void write_standard_output(std::string_view) override {}
    void pause_before_key_wait() override {}
    void discard_typeahead() override {}
    Wakeup wait_for_any_key() override { return Wakeup::none; }
    void hold_signals_to_the_end() override {}

private:
    std::string& events_;
};

// The files still open at an end, closed last first as the file service
// does: a close that fails reports its failure, which throws out of the
// hook, and the end is to call the hook again for the rest.
struct OpenFiles {
    int left = 0;
    std::map<int, Failure> failing;  // which file's close fails, and how
    std::string* events = nullptr;
};
OpenFiles open_files;

void close_open_files() {
    while (open_files.left > 0) {
        const int file = open_files.left--;
        *open_files.events += "close " + std::to_string(file) + ";";
        if (const auto failing = open_files.failing.find(file); failing != open_files.failing.end()) {
            fail(failing->second);
        }
    }
}

struct EndRun {
    explicit EndRun(int files, std::map<int, Failure> failing)
        : host(events), host_installed(install_host(host)),
          hook_installed(install_hook(HookSlot::file_end, close_open_files)),
          report_installed(
              install_report_output({[this](std::string_view text) { reports += report_name(text); }, [] {}})) {
        open_files = {files, std::move(failing), &events};
    }

    // A report without its address, which names a place in this file.
    static std::string report_name(std::string_view text) {
        const auto at = text.find(" in module ");
        return at == std::string_view::npos ? std::string(text) : std::string(text.substr(2, at - 2)) + ";";
    }

    std::string events;
    std::string reports;
    RecordingHost host;
    Installed host_installed;
    Installed hook_installed;
    Installed report_installed;
};

// Each close that fails is reported and the rest are still closed, before
// the terminal is given back; the end is still the normal end's.
TEST(ProgramEnd, AFailingCloseIsReportedAndTheRestAreClosed) {
    EndRun run(3, {{3, Failure::disk_full}, {2, Failure::device_io_error}});
    try {
        end_program();
        FAIL() << "end_program returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(run.reports, "Disk full;Device I/O error;");
    EXPECT_EQ(run.events, "close 3;close 2;close 1;give back;");
}

// A failure's own end closes the files too: its report comes first, then
// those of the closes that fail.
TEST(ProgramEnd, AFailureEndsWithTheFilesClosedAndEachFailureReported) {
    EndRun run(2, {{2, Failure::disk_full}});
    EXPECT_THROW(fail(Failure::path_not_found), ProgramEnd);
    EXPECT_EQ(run.reports, "Path not found;Disk full;");
    EXPECT_EQ(run.events, "close 2;close 1;give back;");
}

}  // namespace

namespace {

// A host on a terminal that writes down what each end asks of it.
class KeyWaitHost final : public Host {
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
    Wakeup wait_for_any_key() override {
        calls += "wait;";
        return Wakeup::none;
    }
    void hold_signals_to_the_end() override { calls += "hold;"; }
};

struct KeyWaitRun {
    KeyWaitRun()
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
    KeyWaitHost host;
    std::string shown;
    Installed host_installed;
    Installed report_installed;
};

// Keys typed while the report is written or during the pause do not end
// the key wait: they are discarded after the pause, and the wait comes last.
TEST(ProgramEnd, KeysTypedDuringThePauseAreDiscardedBeforeTheWait) {
    KeyWaitRun run;
    run.expect_end([] { fail(Failure::disk_full); });
    EXPECT_EQ(run.host.calls, "pause;discard;wait;hold;give back;");
    EXPECT_EQ(run.shown.find("\r\nDisk full in module KTRLCNFG at address "), 0u);
    EXPECT_TRUE(run.shown.ends_with("\r\n\r\nHit any key to return to system\r\n")) << run.shown;
}

TEST(ProgramEnd, TheNormalEndWritesNothingAndWaitsForNoKey) {
    KeyWaitRun run;
    run.expect_end([] { end_program(); });
    EXPECT_EQ(run.shown, "");
    EXPECT_EQ(run.host.calls, "hold;give back;");
}

}  // namespace
}  // namespace ktrl
