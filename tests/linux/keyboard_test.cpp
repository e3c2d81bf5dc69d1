// The keyboard on a pipe that stands in for the terminal.
#include "linux/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "linux/terminal.h"

namespace ktrl {
namespace {

struct PipeKeyboard {
    PipeKeyboard() {
        EXPECT_EQ(pipe(fds), 0);
        questions = open("/dev/null", O_WRONLY);
    }
    ~PipeKeyboard() {
        close(fds[0]);
        close(fds[1]);
        close(questions);
    }
    void type(std::string_view bytes) const {
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int fds[2] = {-1, -1};
    int questions = -1;
};

// The answer to where the cursor stands is found among keys typed before it
// and other sequences; those keys are kept, in order, for the question.
TEST(Keyboard, TheCursorPositionAnswerAmongTypedKeys) {
    PipeKeyboard pipe;
    Keyboard keyboard(pipe.fds[0], true, 0x7F, true, pipe.questions);
    pipe.type("x\x1b[5;3Xq\x1b[7;9Rz\x1b[?62;22c");
    const auto position = keyboard.ask_cursor_position();
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, std::make_pair(7, 9));
    EXPECT_EQ(keyboard.next_key(), character_key('x'));
    EXPECT_EQ(keyboard.next_key(), Key{KeyName::none});  // CSI 5;3 X: no key
    EXPECT_EQ(keyboard.next_key(), character_key('q'));
    EXPECT_EQ(keyboard.next_key(), character_key('z'));
}

// A terminal that reports its cursor but gives no attributes is asked for
// the report alone after the first question.
TEST(Keyboard, AReportWithoutAttributesIsTakenAndAskedAloneThen) {
    PipeKeyboard pipe;
    Keyboard keyboard(pipe.fds[0], true, 0x7F, true, pipe.questions);
    pipe.type("\x1b[3;1R");
    EXPECT_EQ(keyboard.ask_cursor_position(), std::make_pair(3, 1));
    pipe.type("\x1b[9;4Rk");
    EXPECT_EQ(keyboard.ask_cursor_position(), std::make_pair(9, 4));
    EXPECT_EQ(keyboard.next_key(), character_key('k'));
}

TEST(Keyboard, NoAnswerIsNoPosition) {
    PipeKeyboard pipe;
    Keyboard keyboard(pipe.fds[0], true, 0x7F, true, pipe.questions);
    pipe.type("ab");
    EXPECT_FALSE(keyboard.ask_cursor_position().has_value());
    EXPECT_EQ(keyboard.next_key(), character_key('a'));
}

// Whether the terminal itself returns the carriage on a line feed (ONLCR),
// read from its settings: the renderer's shortest way to the next row.
TEST(Terminal, LineFeedReturnsFollowsTheSettings) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios settings{};
    tcgetattr(slave, &settings);
    settings.c_oflag |= OPOST | ONLCR;
    tcsetattr(slave, TCSANOW, &settings);
    EXPECT_TRUE(line_feed_returns(slave));
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave, TCSANOW, &settings);
    EXPECT_FALSE(line_feed_returns(slave));
    EXPECT_FALSE(line_feed_returns(-1));
    close(slave);
    close(master);
}

}  // namespace
}  // namespace ktrl
