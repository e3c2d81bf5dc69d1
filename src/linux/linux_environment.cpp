#include "linux/linux_environment.h"

#include <unistd.h>

namespace ktrl {

std::optional<std::string> LinuxEnvironment::value(std::string_view name) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
            return std::string(text.substr(name.size() + 1));
    }
    return std::nullopt;
}

}  // namespace ktrl
