// What the environment given tells of the terminal, whatever the test's own
// environment holds: its TERM, its colour and multiplexer variables, and
// the locale its variables name, in the order the C library takes them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/terminfo.h"
#include "support/fake_environment.h"

namespace ktrl {
namespace {

struct EnvironmentCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> variables;
    ColourDepth colours;
    CursorShapes shapes;
    GlyphForm glyphs;
};

// xterm's and screen's entries have eight colours and no RGB; screen's has
// U8#1, which in the C locale makes it UTF-8, and no Ss, and its family
// takes no shapes but under tmux or VTE.
TEST(DescribedTerminal, TheEnvironmentGivenDecides) {
    const EnvironmentCase cases[] = {
        {"xterm in the C locale",
         {{"TERM", "xterm"}, {"LANG", "C"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::table},
        {"no locale named is C", {{"TERM", "xterm"}}, ColourDepth::sixteen, CursorShapes::decscusr, GlyphForm::table},
        {"NO_COLOR",
         {{"TERM", "xterm"}, {"NO_COLOR", "1"}},
         ColourDepth::none,
         CursorShapes::decscusr,
         GlyphForm::table},
        {"an empty NO_COLOR is none",
         {{"TERM", "xterm"}, {"NO_COLOR", ""}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::table},
        {"COLORTERM",
         {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}},
         ColourDepth::direct,
         CursorShapes::decscusr,
         GlyphForm::table},
        {"screen alone", {{"TERM", "screen"}}, ColourDepth::sixteen, CursorShapes::none, GlyphForm::utf8},
        {"screen under tmux",
         {{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::utf8},
        {"screen under VTE",
         {{"TERM", "screen"}, {"VTE_VERSION", "7600"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::utf8},
        {"LANG",
         {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::utf8},
        {"LC_CTYPE before LANG",
         {{"TERM", "xterm"}, {"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::table},
        {"LC_ALL before LC_CTYPE",
         {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", "C"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::utf8},
        {"an empty LC_ALL is passed over",
         {{"TERM", "xterm"}, {"LC_ALL", ""}, {"LANG", "C.UTF-8"}},
         ColourDepth::sixteen,
         CursorShapes::decscusr,
         GlyphForm::utf8},
    };
    for (const EnvironmentCase& c : cases) {
        testing::FakeEnvironment environment;
        for (const auto& [name, value] : c.variables) environment.set(name, value);
        const TerminalDescription description = describe_terminal(-1, environment);
        ASSERT_EQ(description.refusal, "") << c.what;
        EXPECT_EQ(description.capabilities.colours, c.colours) << c.what;
        EXPECT_EQ(description.capabilities.shapes, c.shapes) << c.what;
        EXPECT_EQ(description.capabilities.glyphs, c.glyphs) << c.what;
    }
}

TEST(DescribedTerminal, NoTermGivenIsRefused) {
    for (const bool empty : {false, true}) {
        testing::FakeEnvironment environment{{"LANG", "C.UTF-8"}};
        if (empty) environment.set("TERM", "");
        EXPECT_EQ(describe_terminal(-1, environment).refusal, "TERM is not set, so the terminal's type is not known");
    }
}

}  // namespace
}  // namespace ktrl
