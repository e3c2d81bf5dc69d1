// The console on fakes: keys that arrive in batches as a terminal's reads
// deliver them, and an emulated terminal that counts its writes.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "core/key.h"
#include "support/emulator.h"

namespace ktrl::testing {

// Keys in batches, as reads from a terminal deliver them: the keys of one
// batch are all waiting; the next batch comes only when the program waits.
class BatchedKeys final : public KeySource {
public:
    // The cast to an unsigned byte keeps codes above 127 from turning negative on their way to a
    // key. An empty string still makes a batch: next_key() counts it as a read and returns no key
    // for it.
    void add_batch(std::string_view bytes) {
        std::deque<Key> batch;
        for (char c : bytes) batch.push_back(key_for_byte(static_cast<std::uint8_t>(c)));
        batches_.push_back(std::move(batch));
    }
    // Keys already waiting go first, and a new batch is taken when none is left. With batches "ab"
    // and "c", three calls return a, b and c while reads() goes 1, 1, 2; a fourth returns nothing
    // and counts nothing.
    std::optional<Key> next_key() override {
        if (auto key = waiting_key()) return key;
        if (batches_.empty()) return std::nullopt;
        current_ = std::move(batches_.front());
        batches_.pop_front();
        ++reads_;
        return waiting_key();
    }
    std::optional<Key> waiting_key() override {
        // A key put back comes out before the rest of its batch, and the exchange empties the slot
        // so that it comes out once. There is a single slot, so a second unread() before the next
        // read replaces the first key.
        if (unread_) return std::exchange(unread_, std::nullopt);
        if (current_.empty()) return std::nullopt;
        const Key key = current_.front();
        current_.pop_front();
        return key;
    }
    void unread(Key key) override { unread_ = key; }
    bool from_terminal() const override { return false; }
    CursorAnswer read_cursor_answer(bool) override { return {}; }
    void set_wakeup(std::function<void(bool)>) override {}
    int reads() const { return reads_; }

private:
    std::deque<std::deque<Key>> batches_;
    std::deque<Key> current_;
    std::optional<Key> unread_;
    int reads_ = 0;
};

class EmulatedTerminal final : public TerminalOutput {
public:
    void write(std::string_view bytes) override {
        ++writes_;
        bells_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
        emulator_.feed(bytes);
    }
    // The same size as the emulator's default; the two must change together, or the program draws
    // for another screen than the one shown.
    std::optional<TerminalSize> size() override { return TerminalSize{25, 80}; }
    const TerminalCapabilities& capabilities() override { return capabilities_; }
    void prepare_hand_back(std::string_view) override {}
    bool ask(std::string_view) override { return false; }
    int writes() const { return writes_; }
    int bells() const { return bells_; }
    const Emulator& shown() const { return emulator_; }

private:
    Emulator emulator_;
    TerminalCapabilities capabilities_;
    int writes_ = 0;
    int bells_ = 0;
};

class NoOutput final : public ByteOutput {
public:
    void write(std::string_view) override {}
};

// The order of the members matters. The console is given the addresses of the fakes, so they are
// declared before it and destroyed after it; `installed` comes from console.install(), so it
// stands last and goes first.
struct ConsoleRig {
    ConsoleRig() : console({&terminal, &standard_output, &keys, false}), installed(console.install()) {
        console.read_state();
    }
    BatchedKeys keys;
    EmulatedTerminal terminal;
    NoOutput standard_output;
    Console console;
    Installed installed;
};

}  // namespace ktrl::testing
