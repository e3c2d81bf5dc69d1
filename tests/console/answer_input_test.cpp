// The answer input on fake keys and a fake terminal: what reaches the
// terminal, and in how many writes.
#include "console/answer_input.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/console.h"
#include "support/emulator.h"

namespace ktrl {
namespace {

// Keys in batches, as reads from a terminal deliver them: the keys of one
// batch are all waiting; the next batch comes only when the program waits.
class BatchedKeys final : public KeySource {
public:
    void add_batch(std::string_view bytes) {
        std::deque<Key> batch;
        for (char c : bytes) batch.push_back(key_for_byte(static_cast<std::uint8_t>(c)));
        batches_.push_back(std::move(batch));
    }
    std::optional<Key> next_key() override {
        if (auto key = waiting_key()) return key;
        if (batches_.empty()) return std::nullopt;
        current_ = std::move(batches_.front());
        batches_.pop_front();
        ++reads_;
        return waiting_key();
    }
    std::optional<Key> waiting_key() override {
        if (unread_) return std::exchange(unread_, std::nullopt);
        if (current_.empty()) return std::nullopt;
        const Key key = current_.front();
        current_.pop_front();
        return key;
    }
    void unread(Key key) override { unread_ = key; }
    std::optional<std::pair<int, int>> ask_cursor_position() override { return std::nullopt; }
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
    std::optional<TerminalSize> size() override { return TerminalSize{25, 80}; }
    TerminalTraits traits() override { return {}; }
    void prepare_hand_back(std::string_view) override {}
    int writes() const { return writes_; }
    int bells() const { return bells_; }
    const testing::Emulator& shown() const { return emulator_; }

private:
    testing::Emulator emulator_;
    int writes_ = 0;
    int bells_ = 0;
};

class NoOutput final : public ByteOutput {
public:
    void write(std::string_view) override {}
};

struct ConsoleRig {
    ConsoleRig() : console({&terminal, &standard_output, &keys, false}) {
        console.install();
        console.read_state();
    }
    BatchedKeys keys;
    EmulatedTerminal terminal;
    NoOutput standard_output;
    Console console;
};

// 2000 characters pasted in reads of 500: past 255 every group of 16 is
// refused with a bell, yet each read costs one write, the bells in it.
TEST(AnswerInput, APasteCostsOneWritePerRead) {
    ConsoleRig rig;
    for (int i = 0; i < 4; ++i) rig.keys.add_batch(std::string(500, 'p'));
    rig.keys.add_batch("\r");
    locate(5, 5);
    const Answer answer = ask("Prompt: ");
    rig.console.flush();
    // Groups end with a read: fifteen of 16 fit, and the last four of each
    // of the first three reads.
    EXPECT_EQ(answer.size(), 252u);
    EXPECT_EQ(rig.keys.reads(), 5);
    EXPECT_EQ(rig.terminal.writes(), rig.keys.reads() + 1);  // and the last frame
    EXPECT_GE(rig.terminal.bells(), (2000 - 240) / 16);
    EXPECT_EQ(rig.terminal.shown().row_text(5).substr(4, 8), "Prompt: ");
}

// Keys typed ahead go in together and are drawn together.
TEST(AnswerInput, KeysTypedAheadAreOneFrame) {
    ConsoleRig rig;
    rig.keys.add_batch("one, two\r\"one, two\"\r");
    locate(5, 5);
    EXPECT_EQ(ask("Q: "), "one, two");
    rig.console.flush();
    EXPECT_EQ(rig.terminal.writes(), 2);
    EXPECT_EQ(rig.terminal.shown().row_text(7).substr(0, 15), "Redo from start");
    EXPECT_EQ(rig.terminal.shown().row_text(8).substr(0, 13), "Q: \"one, two\"");
}

}  // namespace
}  // namespace ktrl
