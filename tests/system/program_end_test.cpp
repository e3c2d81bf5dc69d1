#include "system/program_end.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "support/recording_screen.h"

namespace ktrl {
namespace {

using testing::RecordingScreen;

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
// closer, and the end is to call the closer again for the rest.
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
        : host(events), host_installed(install_host(host)), closer_installed(install_file_closer(close_open_files)),
          screen_installed(install_screen_service(screen)) {
        open_files = {files, std::move(failing), &events};
    }

    // The reports written, each by its message, without the address, which
    // names a place in this file.
    std::string reports() const {
        const std::string& written = screen.written;
        std::string names;
        for (std::size_t end = 0; (end = written.find(" in module ", end)) != std::string::npos; ++end) {
            const std::size_t start = written.rfind("\r\n", end) + 2;
            names += written.substr(start, end - start) + ";";
        }
        return names;
    }

    std::string events;
    RecordingHost host;
    RecordingScreen screen;
    Installed host_installed;
    Installed closer_installed;
    Installed screen_installed;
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
    EXPECT_EQ(run.reports(), "Disk full;Device I/O error;");
    EXPECT_EQ(run.events, "close 3;close 2;close 1;give back;");
}

// A failure's own end closes the files too: its report comes first, then
// those of the closes that fail.
TEST(ProgramEnd, AFailureEndsWithTheFilesClosedAndEachFailureReported) {
    EndRun run(2, {{2, Failure::disk_full}});
    EXPECT_THROW(fail(Failure::path_not_found), ProgramEnd);
    EXPECT_EQ(run.reports(), "Path not found;Disk full;");
    EXPECT_EQ(run.events, "close 2;close 1;give back;");
}

}  // namespace

namespace {

// A host on a terminal that writes down what each end asks of it; its key
// wait is woken by each of `wakeups` before the key comes.
class KeyWaitHost final : public Host {
public:
    std::string calls;
    std::deque<Wakeup> wakeups;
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
        if (wakeups.empty()) return Wakeup::none;
        const Wakeup woken = wakeups.front();
        wakeups.pop_front();
        return woken;
    }
    void hold_signals_to_the_end() override { calls += "hold;"; }
};

struct KeyWaitRun {
    KeyWaitRun() : host_installed(install_host(host)), screen_installed(install_screen_service(screen)) {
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
    RecordingScreen screen;
    Installed host_installed;
    Installed screen_installed;
};

// Keys typed while the report is written or during the pause do not end
// the key wait: they are discarded after the pause, and the wait comes last.
TEST(ProgramEnd, KeysTypedDuringThePauseAreDiscardedBeforeTheWait) {
    KeyWaitRun run;
    run.expect_end([] { fail(Failure::disk_full); });
    EXPECT_EQ(run.host.calls, "pause;discard;wait;hold;give back;");
    EXPECT_EQ(run.screen.written.find("\r\nDisk full in module KTRLCNFG at address "), 0u);
    EXPECT_TRUE(run.screen.written.ends_with("\r\n\r\nHit any key to return to system\r\n")) << run.screen.written;
}

// A continue or a resize that wakes the key wait paints the screen again,
// and the wait goes on.
TEST(ProgramEnd, TheKeyWaitRepaintsWhenWokenAndWaitsOn) {
    KeyWaitRun run;
    run.host.wakeups = {Wakeup::resized, Wakeup::continued};
    run.expect_end([] { fail(Failure::disk_full); });
    EXPECT_EQ(run.host.calls, "pause;discard;wait;wait;wait;hold;give back;");
    EXPECT_EQ(run.screen.events, "repaint resized;repaint;hand back;");
}

TEST(ProgramEnd, TheNormalEndWritesNothingAndWaitsForNoKey) {
    KeyWaitRun run;
    run.expect_end([] { end_program(); });
    EXPECT_EQ(run.screen.written, "");
    EXPECT_EQ(run.host.calls, "hold;give back;");
}

}  // namespace
}  // namespace ktrl
