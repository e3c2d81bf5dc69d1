// Running another program on the same terminal and waiting for its end.
#pragma once

#include <string>
#include <vector>

namespace ktrl {

// Starts `program` with `arguments` (argv[0] is the program itself), with
// the default action for the signals this program ignores, and waits for it
// while ignoring Ctrl-C and Ctrl-\ as system(3) does. Returns 0, or the
// error number when it could not be started.
int run_and_wait(const std::string& program, const std::vector<std::string>& arguments);

// The value of the first environment entry that begins with `prefix`
// (compared exactly), if any.
const char* environment_value(const char* prefix);

}  // namespace ktrl
