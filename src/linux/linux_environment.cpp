#include "linux/linux_environment.h"

#include <cstring>

#include <unistd.h>

namespace ktrl {

std::optional<std::string> LinuxEnvironment::value(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;  // no entry holds one
    // Compared a prefix at a time: measuring each entry first would read
    // every long value in the environment (LS_COLORS) for each name.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name.data(), name.size()) == 0 && (*entry)[name.size()] == '=')
            return std::string(*entry + name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace ktrl
