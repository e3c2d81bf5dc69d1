// The terminal as the operating system offers it: its mode, its size, what
// it can show, and writing to it without losing bytes to interruptions.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>
#include <utility>

#include "console/terminal_port.h"
#include "core/terminal_capabilities.h"

namespace ktrl {

// Puts a terminal into the mode the utility reads keys in, and gives back
// exactly the settings it found. Safe to give back more than once.
class TerminalMode {
public:
    // Takes the terminal on `fd` if it is one; false when it is not.
    bool take(int fd);
    void give_back();
    void take_again();  // after a command ran with the terminal given back
    // Bytes that were waiting when the terminal was last taken, which its
    // line discipline took in as it had them: with ICRNL, Enter became a
    // line feed there.
    std::size_t queued_when_taken() const { return queued_when_taken_; }
    bool carriage_returns_became_line_feeds() const;

private:
    // Keys one by one and unechoed; Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q as
    // keys, Enter as a carriage return. Applied with TCSANOW, never
    // TCSAFLUSH: keys typed before a question belong to it.
    termios raw_settings() const;

    int fd_ = -1;
    bool saved_ = false;
    bool taken_ = false;
    termios original_{};
    std::size_t queued_when_taken_ = 0;
};

std::optional<TerminalSize> terminal_size(int fd);

// Writes everything, going on after interruptions; a closed or failing
// output loses the rest silently. True when every byte was written.
bool write_all(int fd, std::string_view bytes);

// Opens any of standard input, output and error that is closed on
// /dev/null, so that no file the program opens later takes its number.
void reserve_standard_descriptors();

// Whether the terminal's output processing turns a line feed into a
// carriage return and line feed.
bool line_feed_returns(int fd);

// Whether another process group than the program's is the terminal's
// foreground one (not so for a terminal that is not the controlling one).
bool in_background(int fd);

// The controlling terminal for writing, or -1 when there is none.
int open_controlling_terminal();

// Standard output, or any descriptor, as a place to send bytes.
class LinuxByteOutput final : public ByteOutput {
public:
    explicit LinuxByteOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override { write_all(fd_, bytes); }

private:
    int fd_;
};

// The terminal the screen is drawn on: standard output, or the controlling
// terminal when standard output goes elsewhere.
class LinuxTerminalOutput final : public TerminalOutput {
public:
    LinuxTerminalOutput(int fd, TerminalCapabilities capabilities) : fd_(fd), capabilities_(std::move(capabilities)) {}
    void write(std::string_view bytes) override;
    std::optional<TerminalSize> size() override { return terminal_size(fd_); }
    TerminalCapabilities take_capabilities() override { return std::move(capabilities_); }
    void prepare_hand_back(std::string_view bytes) override;
    bool ask(std::string_view questions) override { return write_all(fd_, questions); }

private:
    int fd_;
    TerminalCapabilities capabilities_;
};

}  // namespace ktrl
