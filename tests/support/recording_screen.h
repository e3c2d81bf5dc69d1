// A screen that records what the services asked of it.
#pragma once

#include <string>
#include <string_view>

#include "system/screen_service.h"

namespace ktrl::testing {

class RecordingScreen final : public ScreenService {
public:
    struct TakeBackFailed {};

    void start() override {}
    void hand_back() override { events += "hand back;"; }
    void write_plain(std::string_view text) override { written += text; }
    void flush() override {}
    void lend() override { events += "lend;"; }
    void take_back() override {
        if (take_back_fails) throw TakeBackFailed{};
        events += "take back;";
    }
    void repaint(Wakeup woken) override { events += woken == Wakeup::resized ? "repaint resized;" : "repaint;"; }

    std::string events;
    std::string written;
    bool take_back_fails = false;
};

}  // namespace ktrl::testing
