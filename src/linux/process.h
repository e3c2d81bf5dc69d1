// Running another program on the same terminal and waiting for its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/command.h"

namespace ktrl {

// Starts programs with the default action for the signals this program
// ignores, and waits for them while ignoring Ctrl-C and Ctrl-\ as
// system(3) does. A signal that ends the program meanwhile is passed on.
class PosixProcessRunner final : public ProcessRunner {
public:
    int run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override;
    std::optional<std::string> environment_value(std::string_view prefix) override;
};

}  // namespace ktrl
