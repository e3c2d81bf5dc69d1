// Code page 437, the character set of the screen model, as terminals show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktrl {

// The Unicode code point of the glyph that a code shows as, control codes
// included (1 is the smiling face, 127 the house); 0 shows as a space.
char32_t cp437_to_unicode(std::uint8_t code);

// The code whose glyph a code point is, if any (the inverse of the above;
// U+0020 gives 32, never 0).
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

void append_utf8(char32_t code_point, std::string& out);

// The glyph of a code in UTF-8, as cp437_to_unicode() and append_utf8()
// together give it.
std::string_view cp437_as_utf8(std::uint8_t code);

}  // namespace ktrl
