// An environment of the test's own making: the variables it sets, and no
// others, whatever the test's own environment holds.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "system/environment.h"

namespace ktrl::testing {

class FakeEnvironment final : public Environment {
public:
    FakeEnvironment() = default;
    FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables)
        : variables_(variables) {}
    void set(const std::string& name, std::string value) { variables_[name] = std::move(value); }
    void unset(const std::string& name) { variables_.erase(name); }
    std::optional<std::string> value(std::string_view name) override {
        const auto found = variables_.find(std::string(name));
        if (found == variables_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string> variables_;
};

}  // namespace ktrl::testing
