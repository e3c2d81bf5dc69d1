// KATREL.CFG read back: the eight settings by position, as stored, and
// their text in each kind of character set.
#include "core/settings_file.h"

#include <gtest/gtest.h>

namespace ktrl {
namespace {

#define KTRL_RULE "|----------------------------------------------------------------"

TEST(SettingsFile, TakesTheFirstEightLinesAsStoredWhateverTheyHold) {
    const std::string_view text =
        "a|b\r\n\r\n-=- c\r\nd\r\ne\r\n1\r\n0\r\n1.1\r\n" KTRL_RULE "\r\n|\r\n" KTRL_RULE "\r\n";
    const auto settings = settings_in_file(text);
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (std::array<std::string, 8>{"a|b", "", "-=- c", "d", "e", "1", "0", "1.1"}));
}

TEST(SettingsFile, RefusesATextNotLaidOutAsWritten) {
    for (const std::string_view text : {"", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n",       // no rule
                                        "\n\n\n\n\n\n\n\n" KTRL_RULE "\n",                    // line feeds alone
                                        "a\rb\r\n\r\n\r\n\r\n\r\n\r\n\r\n" KTRL_RULE "\r\n",  // a CR of its own
                                        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n|---\r\n",           // a short rule
                                        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" KTRL_RULE}) {      // no last line end
        EXPECT_FALSE(settings_in_file(text)) << testing::PrintToString(std::string(text));
    }
}

TEST(SettingsFile, TextInEachCharacterSet) {
    const std::string stored = "Caf\x82\x01\xC4";  // é, the smiling face, a line
    TerminalCapabilities utf8;
    EXPECT_EQ(text_in_character_set(stored, utf8), "Caf\xC3\xA9\xE2\x98\xBA\xE2\x94\x80");
    TerminalCapabilities code_page;
    code_page.glyphs = GlyphForm::code_page;
    EXPECT_EQ(text_in_character_set(stored, code_page), "Caf\x82?\xC4");
    TerminalCapabilities latin1;  // as the table of an ISO-8859-1 locale has them
    latin1.glyphs = GlyphForm::table;
    latin1.glyph_table.assign(256, std::string(1, '?'));
    for (const char c : std::string_view("Caf")) latin1.glyph_table[static_cast<unsigned char>(c)] = std::string(1, c);
    latin1.glyph_table[0x82] = std::string(1, '\xE9');
    latin1.glyph_table[0xC4] = std::string(1, 'q');  // only the terminal's line-drawing set shows it so
    latin1.glyph_in_alternate_set.assign(256, false);
    latin1.glyph_in_alternate_set[0xC4] = true;
    EXPECT_EQ(text_in_character_set(stored, latin1), "Caf\xE9??");
}

}  // namespace
}  // namespace ktrl
