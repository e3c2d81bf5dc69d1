// KATREL.CFG as the program writes it, read back: the eight settings by
// position, then the explanatory block, whose first line is a rule of 64
// hyphens after a bar. Every line ends in CR LF.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/terminal_capabilities.h"

namespace ktrl {

// Lines 1 to 8 of the file, in code page 437 as stored; none where the text
// is not laid out so (a line end other than CR LF, fewer than nine lines,
// no rule on line 9).
std::optional<std::array<std::string, 8>> settings_in_file(std::string_view text);

// Code page 437 text in the character set that `glyphs` describe, for
// writing where no terminal is set up: UTF-8, the code page itself, or a
// single-byte set's own bytes. Under UTF-8 every code is its glyph, as the
// screen shows it; elsewhere control codes, and what the set lacks or only
// a terminal's line-drawing set would show, become '?'.
std::string text_in_character_set(std::string_view cp437, const TerminalCapabilities& glyphs);

}  // namespace ktrl
