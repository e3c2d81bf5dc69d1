// Running another program on the same terminal and waiting for its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/environment.h"
#include "system/process_runner.h"

namespace ktrl {

// Where a program named without a slash is looked for: the absolute
// directories of `path`, in order. Empty and relative elements (which mean
// the current directory, often writable by the board's account or by
// uploads) are left out, so that a file planted there never runs in place
// of the interpreter meant.
std::vector<std::string> candidates_on_path(std::string_view name, std::string_view path);

// Starts programs with the default action for the signals this program
// ignores, and waits for them while ignoring Ctrl-C and Ctrl-\ as
// system(3) does. A signal that ends the program meanwhile is passed on.
// A program named without a slash is looked up on the PATH that
// `environment` gives, as above; the program gets the real environment.
class LinuxProcessRunner final : public ProcessRunner {
public:
    explicit LinuxProcessRunner(Environment& environment) : environment_(environment) {}
    int run_and_wait(const std::string& name, const std::vector<std::string>& arguments) override;

private:
    Environment& environment_;
};

}  // namespace ktrl
