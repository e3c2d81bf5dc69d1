// What installing a service gives back: a guard that puts back whatever the
// service's place held before, when it goes out of scope. The program holds
// one for each service for the whole run; a test that builds services of its
// own leaves nothing behind that points at them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace ktrl {

class [[nodiscard]] Installed {
public:
    Installed() = default;
    explicit Installed(std::function<void()> restore) { restores_.push_back(std::move(restore)); }
    Installed(Installed&& other) noexcept : restores_(std::exchange(other.restores_, {})) {}
    Installed& operator=(Installed&&) = delete;
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    ~Installed() {
        while (!restores_.empty()) {
            restores_.back()();
            restores_.pop_back();
        }
    }

    // Takes over another guard's restores; they run before this one's own.
    void keep(Installed&& other) {
        for (auto& restore : std::exchange(other.restores_, {})) restores_.push_back(std::move(restore));
    }

private:
    std::vector<std::function<void()>> restores_;
};

// Puts `value` in `slot` until the guard goes.
template <typename T>
Installed install_into(T& slot, T value) {
    T previous = std::exchange(slot, std::move(value));
    return Installed([&slot, previous = std::move(previous)]() mutable { slot = std::move(previous); });
}

}  // namespace ktrl
