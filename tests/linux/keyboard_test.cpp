// The keyboard on a pipe that stands in for the terminal.
#include "linux/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "linux/terminal_device.h"

namespace ktrl {
namespace {

struct PipeKeyboard {
    PipeKeyboard() { EXPECT_EQ(pipe(fds), 0); }
    ~PipeKeyboard() {
        close(fds[0]);
        close(fds[1]);
    }
    void type(std::string_view bytes) const {
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int fds[2] = {-1, -1};
};

// A pseudo-terminal of the test's own; slave is -1 where none could be had.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master = -1;
    int slave = -1;
};

// The answer to where the cursor stands is found among keys typed before it
// and other sequences; those keys are kept, in order, for the question.
TEST(LinuxTerminalKeys, TheCursorPositionAnswerAmongTypedKeys) {
    PipeKeyboard pipe;
    LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
    pipe.type("x\x1b[5;3Xq\x1b[7;9Rz\x1b[?62;22c");
    const CursorAnswer answer = keyboard.read_cursor_answer(true);
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.position, std::make_pair(7, 9));
    EXPECT_EQ(keyboard.next_key().key, character_key('x'));
    EXPECT_EQ(keyboard.next_key().key, Key{KeyName::none});  // CSI 5;3 X: no key
    EXPECT_EQ(keyboard.next_key().key, character_key('q'));
    EXPECT_EQ(keyboard.next_key().key, character_key('z'));
}

// A terminal that reports its cursor but gives no attributes leaves the
// fenced answer incomplete; asked for the report alone, it is complete with it.
TEST(LinuxTerminalKeys, AReportWithoutAttributesAndTheReportAlone) {
    PipeKeyboard pipe;
    LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
    keyboard.wait_for_answers_at_most(50);
    pipe.type("\x1b[3;1R");
    const CursorAnswer fenced = keyboard.read_cursor_answer(true);
    EXPECT_FALSE(fenced.complete);
    EXPECT_EQ(fenced.position, std::make_pair(3, 1));
    pipe.type("\x1b[9;4Rk");
    const CursorAnswer alone = keyboard.read_cursor_answer(false);
    EXPECT_TRUE(alone.complete);
    EXPECT_EQ(alone.position, std::make_pair(9, 4));
    EXPECT_EQ(keyboard.next_key().key, character_key('k'));
}

TEST(LinuxTerminalKeys, NoAnswerIsNoPosition) {
    PipeKeyboard pipe;
    LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
    keyboard.wait_for_answers_at_most(50);
    pipe.type("ab");
    const CursorAnswer answer = keyboard.read_cursor_answer(true);
    EXPECT_FALSE(answer.complete);
    EXPECT_FALSE(answer.position.has_value());
    EXPECT_EQ(keyboard.next_key().key, character_key('a'));
}

// Answers that come after the wait are no keys: those due are cut out of
// what is typed, and at the hand-back they are waited for and taken out of
// the input; a key typed after them is not taken.
TEST(LinuxTerminalKeys, LateAnswersAreNeitherKeysNorLeftInTheInput) {
    PipeKeyboard pipe;
    LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
    keyboard.wait_for_answers_at_most(50);
    EXPECT_FALSE(keyboard.read_cursor_answer(true).position.has_value());
    pipe.type("k\x1b[4;2R");
    EXPECT_EQ(keyboard.next_key().key, character_key('k'));
    pipe.type("\x1b[?62;22c");
    keyboard.take_late_answers();
    pipe.type("s");
    char left[8] = {};
    EXPECT_EQ(read(pipe.fds[0], left, sizeof left), 1);
    EXPECT_EQ(left[0], 's');
}

// With every answer in, the hand-back reads nothing: what waits in the
// input is the next reader's.
TEST(LinuxTerminalKeys, NothingDueNothingTakenAtTheHandBack) {
    PipeKeyboard pipe;
    LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
    pipe.type("\x1b[3;1R\x1b[?62;22c");
    EXPECT_TRUE(keyboard.read_cursor_answer(true).complete);
    pipe.type("\x1b[7;7R");
    keyboard.take_late_answers();
    char left[16] = {};
    EXPECT_EQ(read(pipe.fds[0], left, sizeof left), 6);
}

// The Linux console, as its keymap sends the keys: the bytes of each key
// and the modifiers the kernel holds while it comes, and what the key table
// makes of the key. A Ctrl key typed as its own byte is itself, Ctrl held or
// not; a plain key's sequence with Shift or Ctrl held is the modified key.
struct ConsoleKey {
    const char* key;
    const char* bytes;
    int held;  // the console's shift state: Shift 1, Ctrl 4
    KeyName expected;
};

int console_held = 0;
std::optional<int> fake_console_shift_state(int) { return console_held; }

constexpr int kShift = 1;
constexpr int kCtrl = 4;

TEST(LinuxTerminalKeys, TheConsolesModifiedKeysAsTheKeyTableHasThem) {
    const ConsoleKey keys[] = {
        {"Ctrl-N", "\x0e", kCtrl, KeyName::end},
        {"Ctrl-]", "\x1d", kCtrl, KeyName::left},
        {"Ctrl-\\", "\x1c", kCtrl, KeyName::right},
        {"Ctrl-K", "\x0b", kCtrl, KeyName::home},
        {"Ctrl-I", "\t", kCtrl, KeyName::tab},
        {"Left", "\x1b[D", 0, KeyName::left},
        {"Ctrl-Left", "\x1b[D", kCtrl, KeyName::word_left},
        {"Ctrl-Right", "\x1b[C", kCtrl, KeyName::word_right},
        {"End", "\x1b[4~", 0, KeyName::end},
        {"Ctrl-End", "\x1b[4~", kCtrl, KeyName::erase_to_end},
        {"Home", "\x1b[1~", 0, KeyName::home},
        {"Ctrl-Home", "\x1b[1~", kCtrl, KeyName::bell},
        {"Shift-Left", "\x1b[D", kShift, KeyName::left},
        {"Tab", "\t", 0, KeyName::tab},
        {"Shift-Tab, the kernel's keymap", "\t", kShift, KeyName::bell},
        {"Shift-Tab, the entry's kcbt", "\x1b\t", kShift, KeyName::bell},
        {"F1", "\x1b[[A", 0, KeyName::function},
        {"Ctrl-F1", "\x1b[[A", kCtrl, KeyName::bell},
        {"F11", "\x1b[23~", 0, KeyName::function},
        {"Shift-F1, sent as F11", "\x1b[23~", kShift, KeyName::bell},
        {"Ctrl-F12", "\x1b[24~", kCtrl, KeyName::bell},
    };
    for (const ConsoleKey& c : keys) {
        PipeKeyboard pipe;
        LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
        keyboard.ask_shift_state_with(fake_console_shift_state);
        console_held = c.held;
        pipe.type(c.bytes);
        const auto key = keyboard.next_key().key;
        ASSERT_TRUE(key.has_value()) << c.key;
        EXPECT_EQ(key->name, c.expected) << c.key;
    }
}

// Esc and a letter sent together are Alt with the letter (the bell); sent
// 100 ms apart they are Esc and the letter. A sequence that a link splits
// a few milliseconds apart stays one key.
TEST(LinuxTerminalKeys, EscThenALetterIsAltOnlyWithinTheWait) {
    using namespace std::chrono_literals;
    const auto keys_of = [](std::string_view first, std::chrono::milliseconds gap, std::string_view second) {
        PipeKeyboard pipe;
        LinuxTerminalKeys keyboard(pipe.fds[0], 0x7F, true);
        std::thread typist([&] {
            pipe.type(first);
            std::this_thread::sleep_for(gap);
            pipe.type(second);
        });
        std::vector<Key> keys;
        while (keys.empty() || keys.back() != character_key('.')) keys.push_back(keyboard.next_key().key.value());
        typist.join();
        return keys;
    };
    const Key esc{KeyName::erase_line};
    EXPECT_EQ(keys_of("\x1b"
                      "a.",
                      0ms, ""),
              (std::vector<Key>{Key{KeyName::bell}, character_key('.')}));
    EXPECT_EQ(keys_of("\x1b", 100ms, "a."), (std::vector<Key>{esc, character_key('a'), character_key('.')}));
    EXPECT_EQ(keys_of("\x1b[1;", 5ms, "5D."), (std::vector<Key>{Key{KeyName::word_left}, character_key('.')}));
}

// A redirected input is a byte a key, to its end, and answers no question.
TEST(LinuxStreamKeys, EachByteIsAKeyToTheEnd) {
    PipeKeyboard pipe;
    LinuxStreamKeys keyboard(pipe.fds[0]);
    pipe.type("a");
    EXPECT_FALSE(keyboard.from_terminal());
    EXPECT_EQ(keyboard.next_key().key, character_key('a'));
    pipe.type("\x1b[A\r");  // a read of its own: what came before is not read again
    close(pipe.fds[1]);
    pipe.fds[1] = -1;
    EXPECT_EQ(keyboard.next_key().key, key_for_byte(0x1B));
    EXPECT_EQ(keyboard.next_key().key, character_key('['));
    EXPECT_EQ(keyboard.waiting_key(), character_key('A'));
    EXPECT_EQ(keyboard.next_key().key, key_for_byte('\r'));
    EXPECT_EQ(keyboard.next_key().key, std::nullopt);
}

// The terminal's own erase character is Backspace, as its settings name it;
// where the erase is disabled, the PC's 127 alone is, and a NUL stays what
// it is.
TEST(LinuxTerminalKeys, TheErasingByteIsTheTerminals) {
    const struct {
        cc_t erase;
        char typed;
        bool backspace;
    } cases[] = {{0x15, '\x15', true}, {_POSIX_VDISABLE, '\x7f', true}, {_POSIX_VDISABLE, '\0', false}};
    for (const auto& c : cases) {
        const Pty pty;
        ASSERT_GE(pty.slave, 0);
        termios settings{};
        tcgetattr(pty.slave, &settings);
        cfmakeraw(&settings);
        settings.c_cc[VERASE] = c.erase;
        tcsetattr(pty.slave, TCSANOW, &settings);
        TerminalMode mode;
        LinuxTerminalKeys keyboard = LinuxTerminalKeys::of_terminal(pty.slave, mode, true, nullptr);
        ASSERT_EQ(write(pty.master, &c.typed, 1), 1);
        EXPECT_EQ(keyboard.next_key().key == Key{KeyName::backspace}, c.backspace)
            << "erase " << int{c.erase} << ", typed " << int{c.typed};
    }
}

// Whether the terminal itself returns the carriage on a line feed (ONLCR),
// read from its settings: the renderer's shortest way to the next row.
TEST(Terminal, LineFeedReturnsFollowsTheSettings) {
    const Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios settings{};
    tcgetattr(pty.slave, &settings);
    settings.c_oflag |= OPOST | ONLCR;
    tcsetattr(pty.slave, TCSANOW, &settings);
    EXPECT_TRUE(line_feed_returns(pty.slave));
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(pty.slave, TCSANOW, &settings);
    EXPECT_FALSE(line_feed_returns(pty.slave));
    EXPECT_FALSE(line_feed_returns(-1));
}

}  // namespace
}  // namespace ktrl
