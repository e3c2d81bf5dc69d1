// Runs the built program as a user would: in a pseudo-terminal whose output
// feeds a terminal emulator, or with standard input and output redirected.
// Each run has a working directory of its own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/emulator.h"

namespace ktrl::testing {

using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

// A directory that is removed with everything in it.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, std::string_view contents) const;
    // Writes a file with the given mode and returns its full path.
    std::string write_file(const std::string& name, std::string_view contents, mode_t mode) const;
    Files files() const;  // name to contents, directories as "<dir>"

private:
    std::string path_;
};

// The lines of an interpreter script that carries out the reset's command
// lines as the DOS interpreter would: DEL removes, ECHO. > writes CR LF.
inline constexpr std::string_view kResetLinesCarriedOut =
    "case $2 in 'DEL '*) rm -f \"${2#DEL }\" ;; 'ECHO. > '*) printf '\\r\\n' > \"${2#ECHO. > }\" ;; esac\n";

struct RunOptions {
    int rows = 25;
    int columns = 80;
    std::vector<std::string> env;  // NAME=value, added to a small clean environment
    std::string binary = KTRLCNFG_BINARY;
    std::vector<std::string> arguments;  // after the program's name
    bool close_input = false;            // the program starts with standard input closed
    bool close_output = false;           // and standard output
    long file_size_limit = -1;           // RLIMIT_FSIZE in bytes, -1 for none
    bool unprivileged = false;           // run as nobody when the tests run as root
    std::vector<int> ignored_signals;    // ignored when the program starts, as nohup leaves SIGHUP
    std::vector<int> blocked_signals;    // blocked when the program starts
    std::string typed_before_start;      // keys the terminal's line discipline takes before the program runs
    // The terminal's answers to the program's questions reach it this much
    // later, as over a remote link.
    std::chrono::milliseconds answer_delay{0};
    // The end check that the arrow keys send their normal forms again reads
    // the terminal's modes as xterm does; an entry whose own rmkx means
    // otherwise is left to what it declares.
    bool keypad_as_xterm = true;
};

class PtyRun {
public:
    explicit PtyRun(const WorkDir& dir, const RunOptions& options = {});
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    void send(std::string_view bytes);
    // What the terminal showed before the program wrote anything.
    void show_before(std::string_view bytes) { emulator_.feed(bytes); }
    // Reads output until the condition holds on the emulated screen. The
    // limits are what a loaded machine of two cores may need; a run that
    // works meets them at once.
    bool wait_for(const std::function<bool(const Emulator&)>& condition, std::chrono::milliseconds limit = 5s);
    bool wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds limit = 15s);
    void signal(int signal_number);
    // The terminal goes away, as when its window is closed.
    void hang_up();
    // Waits until the program has been stopped by a signal.
    bool wait_stopped(std::chrono::milliseconds limit = 5s);
    // Makes the shell's process group the terminal's foreground one, as bg
    // does, or the program's again, as fg does; false if it did not happen in time.
    bool to_background(std::chrono::milliseconds limit = 5s);
    bool to_foreground(std::chrono::milliseconds limit = 5s);
    // Gives the terminal a new size, as a window manager would.
    void resize(int rows, int columns);
    // Waits until the program has taken the terminal (echo and line editing off).
    bool wait_for_raw_mode(std::chrono::milliseconds limit = 15s);
    // Waits until the program has lent the terminal to a command: line
    // editing is on again and the command's group is the foreground one.
    bool wait_for_terminal_lent(std::chrono::milliseconds limit = 5s);
    // Reads output until the condition holds.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s);
    pid_t foreground_group() const;
    // Reads output until none has come for `quiet`.
    void settle(std::chrono::milliseconds quiet = 150ms);
    // Reads output until the program has ended; its exit status, or minus
    // the signal that ended it, or 1000 if it did not end in time.
    int wait_exit(std::chrono::milliseconds limit = 5s);
    // Sends the key now and then until the program ends (for the key wait,
    // which ignores keys sent during its pause).
    int press_until_exit(std::string_view key, std::chrono::milliseconds limit = 5s);

    const Emulator& screen() const { return emulator_; }
    const std::string& output() const { return output_; }
    // Whether the terminal's settings after the run are those before it.
    bool terminal_settings_unchanged() const;
    // Bytes waiting in the terminal's input for whoever reads it next (the
    // shell, after the program), and answers not yet delivered.
    std::size_t input_left_over() const;
    pid_t pid() const { return pid_; }

private:
    [[noreturn]] void run_session(const RunOptions& options, const std::string& dir, int report_fd);
    bool line_editing_on() const;
    // Prints the screen for a wait that failed; false.
    bool gave_up(std::string_view waiting_for) const;
    bool pump(std::chrono::milliseconds wait);
    bool reap(bool block);

    Emulator emulator_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;     // the program
    pid_t leader_ = -1;  // the session leader above it
    int status_ = 1000;
    bool exited_ = false;
    bool keypad_as_xterm_ = true;
    std::chrono::milliseconds answer_delay_{0};
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_answers_;
    termios before_{};
    std::string output_;
};

struct RedirectedResult {
    int status = 1000;
    std::string output;
    std::size_t output_bytes = 0;
    long peak_memory_kib = 0;  // the program's largest resident set
};

struct RedirectOptions {
    bool close_output_at_once = false;  // the reader goes away before anything is written
    bool keep_output = true;            // false: only counted, for outputs too large to keep
};

// Runs the program with standard input from `input` and standard output to
// a pipe, with no controlling terminal.
RedirectedResult run_redirected(const WorkDir& dir, std::string_view input, const RunOptions& options = {},
                                RedirectOptions redirect = {});

}  // namespace ktrl::testing
