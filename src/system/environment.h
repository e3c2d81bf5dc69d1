// The program's environment, behind an interface so that the services and
// the terminal's description can be tested with any TERM or COMSPEC
// without changing the test's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ktrl {

class Environment {
public:
    virtual ~Environment() = default;
    // The value of the first entry "name=..." (the name compared exactly),
    // if any. An empty value is a value: the variable is set.
    virtual std::optional<std::string> value(std::string_view name) = 0;
};

}  // namespace ktrl
