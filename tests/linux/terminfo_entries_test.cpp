// What the program takes of some installed entries, against what tput
// prints for them.
//
// The colours go out through the entry's own setaf and setab, or setf and
// setb where it has only those, for each PC colour. The strings below are
// what tput prints for each entry, with the PC's order (black, blue, green,
// cyan, red, magenta, brown, light grey) taken to the ANSI numbers 0 4 2 6
// 1 5 3 7 for setaf and setab, and kept for setf and setb. Bright colours
// are the entry's own where it has sixteen, else the normal ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux/terminfo.h"
#include "support/fake_environment.h"

namespace ktrl {
namespace {

// Written as infocmp writes them: \E for ESC.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "\\E") {
            bytes += '\x1b';
            ++i;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

struct EntryColours {
    const char* name;
    std::array<const char*, 16> foreground;
    std::array<const char*, 8> background;
};

// rxvt-unicode-256color's setaf is the 256-colour form, qansi and wy370
// have only setf and setb (wy370 with sixteen and more), linux-16color's
// brighten with bold.
const EntryColours kEntryColours[] = {
    {"rxvt-unicode-256color",
     {R"(\E[38;5;0m)", R"(\E[38;5;4m)", R"(\E[38;5;2m)", R"(\E[38;5;6m)", R"(\E[38;5;1m)", R"(\E[38;5;5m)",
      R"(\E[38;5;3m)", R"(\E[38;5;7m)", R"(\E[38;5;8m)", R"(\E[38;5;12m)", R"(\E[38;5;10m)", R"(\E[38;5;14m)",
      R"(\E[38;5;9m)", R"(\E[38;5;13m)", R"(\E[38;5;11m)", R"(\E[38;5;15m)"},
     {R"(\E[48;5;0m)", R"(\E[48;5;4m)", R"(\E[48;5;2m)", R"(\E[48;5;6m)", R"(\E[48;5;1m)", R"(\E[48;5;5m)",
      R"(\E[48;5;3m)", R"(\E[48;5;7m)"}},
    {"qansi",
     {R"(\E[30m)", R"(\E[34m)", R"(\E[32m)", R"(\E[36m)", R"(\E[31m)", R"(\E[35m)", R"(\E[33m)", R"(\E[37m)",
      R"(\E[30m)", R"(\E[34m)", R"(\E[32m)", R"(\E[36m)", R"(\E[31m)", R"(\E[35m)", R"(\E[33m)", R"(\E[37m)"},
     {R"(\E[40m)", R"(\E[44m)", R"(\E[42m)", R"(\E[46m)", R"(\E[41m)", R"(\E[45m)", R"(\E[43m)", R"(\E[47m)"}},
    {"wy370",
     {R"(\E[61;0w)", R"(\E[61;1w)", R"(\E[61;2w)", R"(\E[61;3w)", R"(\E[61;4w)", R"(\E[61;5w)", R"(\E[61;6w)",
      R"(\E[61;7w)", R"(\E[61;8w)", R"(\E[61;9w)", R"(\E[61;10w)", R"(\E[61;11w)", R"(\E[61;12w)", R"(\E[61;13w)",
      R"(\E[61;14w)", R"(\E[61;15w)"},
     {R"(\E[62;0w)", R"(\E[62;1w)", R"(\E[62;2w)", R"(\E[62;3w)", R"(\E[62;4w)", R"(\E[62;5w)", R"(\E[62;6w)",
      R"(\E[62;7w)"}},
    {"linux-16color",
     {R"(\E[30;22m)", R"(\E[34;22m)", R"(\E[32;22m)", R"(\E[36;22m)", R"(\E[31;22m)", R"(\E[35;22m)", R"(\E[33;22m)",
      R"(\E[37;22m)", R"(\E[30;1m)", R"(\E[34;1m)", R"(\E[32;1m)", R"(\E[36;1m)", R"(\E[31;1m)", R"(\E[35;1m)",
      R"(\E[33;1m)", R"(\E[37;1m)"},
     {R"(\E[40;25m)", R"(\E[44;25m)", R"(\E[42;25m)", R"(\E[46;25m)", R"(\E[41;25m)", R"(\E[45;25m)", R"(\E[43;25m)",
      R"(\E[47;25m)"}},
};

// The entry `name` describes; nullopt where the entry is not installed here.
std::optional<TerminalDescription> described(const char* name) {
    testing::FakeEnvironment environment{{"TERM", name}};
    TerminalDescription description = describe_terminal(-1, environment);
    if (description.refusal.find("is not known here") != std::string::npos) {
        std::cout << name << " is not installed here\n";
        return std::nullopt;
    }
    return description;
}

TEST(EntryColours, EachPcColourIsTheEntrysOwnString) {
    for (const EntryColours& entry : kEntryColours) {
        const auto description = described(entry.name);
        if (!description) continue;
        ASSERT_EQ(description->refusal, "") << entry.name;
        const TerminalCapabilities& pen = description->capabilities;
        for (std::size_t pc = 0; pc < 16; ++pc)
            EXPECT_EQ(pen.colour_strings.foreground(static_cast<int>(pc)), unescaped(entry.foreground[pc]))
                << entry.name << " colour " << pc;
        for (std::size_t pc = 0; pc < 8; ++pc)
            EXPECT_EQ(pen.colour_strings.background(static_cast<int>(pc)), unescaped(entry.background[pc]))
                << entry.name << " background " << pc;
    }
}

// The cursor is hidden only where the entry can show it again: ansi80x25
// has cnorm (ESC [ = 0 C) but no civis. xterm's civis and cnorm hold the
// DEC private mode 25, which the README names as sent alone.
TEST(EntryCursor, HiddenOnlyWithBothStrings) {
    if (const auto ansi = described("ansi80x25")) {
        ASSERT_EQ(ansi->refusal, "");
        EXPECT_FALSE(ansi->capabilities.cursor_visibility);
    }
    if (const auto xterm = described("xterm")) {
        ASSERT_EQ(xterm->refusal, "");
        EXPECT_TRUE(xterm->capabilities.cursor_visibility);
        EXPECT_EQ(xterm->capabilities.cursor_off, unescaped(R"(\E[?25l)"));
        EXPECT_EQ(xterm->capabilities.cursor_on, unescaped(R"(\E[?25h)"));
    }
}

// Entries of our own, compiled with tic: one whose moves write the count as
// a plain decimal (the padding no part of them), one whose moves only the
// library's instantiation gets right (cub pads counts below 10 with a 0),
// one without a line-drawing set, and one with an ANSI foreground but the
// PC's pair of colour strings.
constexpr const char* kOwnEntries =
    "ktrl-plain-moves|moves as plain decimals,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, cuf=\\E[%p1%dC$<5>, cub=\\E[%p1%dD,\n"
    "ktrl-reckoned-moves|moves the library must reckon,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, cuf=\\E[%p1%{2}%*%{2}%/%dC,\n"
    "\tcub=\\E[%?%p1%{10}%<%t0%;%p1%dD,\n"
    "ktrl-no-line-set|no alternate character set,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J,\n"
    "ktrl-setaf-setf|an ANSI foreground alone and the PC's colours,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, sgr0=\\E[m, colors#8, pairs#64,\n"
    "\tsetaf=\\E[3%p1%dm, setf=\\E[1%p1%dm, setb=\\E[2%p1%dm,\n";

// Each of `names` as described from kOwnEntries; empty where tic could not
// compile them.
std::vector<TerminalDescription> described_own(std::initializer_list<const char*> names) {
    char directory[] = "/tmp/ktrl-entries-XXXXXX";
    if (mkdtemp(directory) == nullptr) return {};
    const struct Removed {
        const char* path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{directory};
    const std::string source = std::string(directory) + "/own.src";
    std::ofstream(source) << kOwnEntries;
    const std::string compile = std::string("tic -x -o ") + directory + " " + source + " 2>/dev/null";
    if (std::system(compile.c_str()) != 0) return {};
    const char* before = std::getenv("TERMINFO");
    const std::string kept = before != nullptr ? before : "";
    setenv("TERMINFO", directory, 1);
    std::vector<TerminalDescription> descriptions;
    for (const char* name : names) {
        testing::FakeEnvironment environment{{"TERM", name}};
        descriptions.push_back(describe_terminal(-1, environment));
    }
    if (before != nullptr) {
        setenv("TERMINFO", kept.c_str(), 1);
    } else {
        unsetenv("TERMINFO");
    }
    return descriptions;
}

// With setaf but no setab the ANSI strings cannot set both colours: setf
// and setb are taken, which number the colours as the PC does.
TEST(EntryColours, BothColoursFromOnePair) {
    const std::vector<TerminalDescription> own = described_own({"ktrl-setaf-setf"});
    if (own.empty()) GTEST_SKIP() << "tic could not compile the entry";
    ASSERT_EQ(own[0].refusal, "");
    const TerminalCapabilities& pen = own[0].capabilities;
    ASSERT_EQ(pen.colours, ColourDepth::sixteen);
    EXPECT_EQ(pen.colour_strings.foreground(1), "\x1b[11m");
    EXPECT_EQ(pen.colour_strings.background(4), "\x1b[24m");
}

TEST(EntryMoves, EachCountAsTheEntryWritesIt) {
    const std::vector<TerminalDescription> own = described_own({"ktrl-plain-moves", "ktrl-reckoned-moves"});
    if (own.empty()) GTEST_SKIP() << "tic could not compile the entries";
    const TerminalDescription* plain = &own[0];
    const TerminalDescription* reckoned = &own[1];
    ASSERT_EQ(plain->refusal, "");
    ASSERT_EQ(reckoned->refusal, "");
    for (const auto* moves : {&plain->capabilities.right_by, &plain->capabilities.left_by,
                              &reckoned->capabilities.right_by, &reckoned->capabilities.left_by}) {
        EXPECT_EQ(moves->by(0), "");
        EXPECT_EQ(moves->by(81), "");
    }
    for (int count = 1; count <= 80; ++count) {
        const std::string number = std::to_string(count);
        EXPECT_EQ(plain->capabilities.right_by.by(count), "\x1b[" + number + "C");
        EXPECT_EQ(plain->capabilities.left_by.by(count), "\x1b[" + number + "D");
        EXPECT_EQ(reckoned->capabilities.right_by.by(count), "\x1b[" + number + "C");
        EXPECT_EQ(reckoned->capabilities.left_by.by(count),
                  "\x1b[" + std::string(count < 10 ? "0" : "") + number + "D");
    }
}

// In the C locale, without a line-drawing set, a box or block glyph is an
// ASCII stand-in: lines across as '-', lines down as '|', the corners and
// crossings '+', blocks and shades '#', anything else '?'.
TEST(EntryGlyphs, StandInsWhereTheEntryHasNoLineSet) {
    const std::vector<TerminalDescription> own = described_own({"ktrl-no-line-set"});
    if (own.empty()) GTEST_SKIP() << "tic could not compile the entry";
    const TerminalCapabilities& glyphs = own[0].capabilities;
    ASSERT_EQ(own[0].refusal, "");
    ASSERT_EQ(glyphs.glyphs, GlyphForm::table);
    ASSERT_EQ(glyphs.glyph_table.size(), 256U);
    const std::pair<std::uint8_t, const char*> stand_ins[] = {
        {0xC4, "-"}, {0xCD, "-"}, {0xB3, "|"}, {0xBA, "|"}, {0xDA, "+"}, {0xC5, "+"}, {0xBC, "+"},
        {0xDB, "#"}, {0xB0, "#"}, {0xDF, "#"}, {0x01, "?"}, {0xE1, "?"}, {'A', "A"},  {0x00, " "}};
    for (const auto& [code, shown] : stand_ins) {
        EXPECT_EQ(glyphs.glyph_table[code], shown) << "code " << int{code};
        EXPECT_FALSE(glyphs.glyph_in_alternate_set[code]) << "code " << int{code};
    }
}

}  // namespace
}  // namespace ktrl
