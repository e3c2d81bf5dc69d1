// The environment the program was started with, as the C library keeps it.
#pragma once

#include "system/environment.h"

namespace ktrl {

class LinuxEnvironment final : public Environment {
public:
    std::optional<std::string> value(std::string_view name) override;
};

}  // namespace ktrl
