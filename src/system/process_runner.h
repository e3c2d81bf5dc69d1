// Starting other programs, behind an interface so that the command service
// can be tested without starting any.
#pragma once

#include <string>
#include <vector>

namespace ktrl {

// Starting other programs, as the system offers it.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs `program` with `arguments` (argv[0] is the program itself) on the
    // same terminal and waits for its end. Returns 0, or the error number
    // when it could not be started.
    virtual int run_and_wait(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace ktrl
