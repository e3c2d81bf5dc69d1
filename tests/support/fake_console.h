// The console on fakes: keys that arrive in batches as a terminal's reads
// deliver them, and an emulated terminal that counts its writes.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/key.h"
#include "support/emulator.h"

namespace ktrl::testing {

// Keys in batches, as reads from a terminal deliver them: the keys of one
// batch are all waiting; the next batch comes only when the program waits.
class BatchedKeys final : public KeySource {
public:
    void add_batch(std::string_view bytes) {
        std::deque<Key> batch;
        for (char c : bytes) batch.push_back(key_for_byte(static_cast<std::uint8_t>(c)));
        batches_.push_back(std::move(batch));
    }
    // The wait for the next batch is woken first, after `meanwhile` has
    // changed the terminal.
    void add_wakeup(Wakeup woken, std::function<void()> meanwhile) {
        wakeups_.push_back({reads_ + batches_.size(), woken, std::move(meanwhile)});
    }
    KeyRead next_key() override {
        if (auto key = waiting_key()) return {key};
        if (!wakeups_.empty() && wakeups_.front().before_batch == static_cast<std::size_t>(reads_)) {
            const Woken woken = std::move(wakeups_.front());
            wakeups_.pop_front();
            woken.meanwhile();
            return {std::nullopt, woken.woken};
        }
        if (batches_.empty()) return {};
        current_ = std::move(batches_.front());
        batches_.pop_front();
        ++reads_;
        return {waiting_key()};
    }
    std::optional<Key> waiting_key() override {
        if (unread_) return std::exchange(unread_, std::nullopt);
        if (current_.empty()) return std::nullopt;
        const Key key = current_.front();
        current_.pop_front();
        return key;
    }
    void unread(Key key) override { unread_ = key; }
    // The keys come from a terminal, which answers each cursor question so.
    void answer_cursor_questions(CursorAnswer answer) { answer_ = answer; }
    bool from_terminal() const override { return answer_.has_value(); }
    CursorAnswer read_cursor_answer(bool) override { return answer_.value_or(CursorAnswer{}); }
    int reads() const { return reads_; }

private:
    std::deque<std::deque<Key>> batches_;
    struct Woken {
        std::size_t before_batch;
        Wakeup woken;
        std::function<void()> meanwhile;
    };
    std::deque<Woken> wakeups_;
    std::deque<Key> current_;
    std::optional<Key> unread_;
    int reads_ = 0;
    std::optional<CursorAnswer> answer_;
};

class EmulatedTerminal final : public TerminalOutput {
public:
    void write(std::string_view bytes) override {
        ++writes_;
        bells_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
        emulator_.feed(bytes);
    }
    std::optional<TerminalSize> size() override { return size_; }
    // The user resizes the window, or the program was stopped: the terminal
    // shows none of what was drawn.
    void lose_what_it_shows(TerminalSize size) {
        size_ = size;
        emulator_.resize(size.rows, size.columns);
        emulator_.feed("\x1b[0m\x1b[2J");
    }
    TerminalCapabilities take_capabilities() override { return capabilities_; }
    void prepare_hand_back(std::string_view) override {}
    bool ask(std::string_view questions) override {
        asked_.emplace_back(questions);
        return true;
    }
    // The questions sent, each send apart.
    const std::vector<std::string>& asked() const { return asked_; }
    int writes() const { return writes_; }
    int bells() const { return bells_; }
    const Emulator& shown() const { return emulator_; }

private:
    Emulator emulator_;
    TerminalSize size_{25, 80};
    TerminalCapabilities capabilities_;
    int writes_ = 0;
    int bells_ = 0;
    std::vector<std::string> asked_;
};

class NoOutput final : public ByteOutput {
public:
    void write(std::string_view) override {}
};

struct ConsoleRig {
    ConsoleRig() : console({&terminal, &standard_output, &keys, false}), installed(console.install()) {
        console.start();
    }
    BatchedKeys keys;
    EmulatedTerminal terminal;
    NoOutput standard_output;
    Console console;
    Installed installed;
};

}  // namespace ktrl::testing
