#include "core/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cp437.h"

namespace ktrl {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kRuleLine = 8;  // the ninth, counted from 0

bool is_rule(std::string_view line) {
    return line.size() == 65 && line.front() == '|' && line.find_first_not_of('-', 1) == std::string_view::npos;
}

// The file's lines without their ends; none where a line does not end in
// CR LF or holds a CR or LF of its own.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(kLineEnd);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
        lines.push_back(line);
        text.remove_prefix(end + kLineEnd.size());
    }
    return lines;
}

bool is_control(std::uint8_t code) { return code < 0x20 || code == 0x7F; }

// Whether the table shows the code in the set's own bytes, not in the
// line-drawing set that only a terminal switches to.
bool in_own_set(std::uint8_t code, const TerminalCapabilities& glyphs) {
    return code < glyphs.glyph_table.size() &&
           !(code < glyphs.glyph_in_alternate_set.size() && glyphs.glyph_in_alternate_set[code]);
}

}  // namespace

std::optional<std::array<std::string, 8>> settings_in_file(std::string_view text) {
    const auto lines = lines_of(text);
    if (!lines || lines->size() <= kRuleLine || !is_rule((*lines)[kRuleLine])) return std::nullopt;
    std::array<std::string, 8> settings;
    for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = std::string((*lines)[i]);
    return settings;
}

std::string text_in_character_set(std::string_view cp437, const TerminalCapabilities& glyphs) {
    std::string out;
    for (const char c : cp437) {
        const auto code = static_cast<std::uint8_t>(c);
        if (glyphs.glyphs == GlyphForm::utf8) {
            append_utf8(cp437_to_unicode(code), out);  // a control code as the glyph the screen showed
        } else if (glyphs.glyphs == GlyphForm::code_page && !is_control(code)) {
            out += c;
        } else if (glyphs.glyphs == GlyphForm::table && !is_control(code) && in_own_set(code, glyphs)) {
            out += glyphs.glyph_table[code];
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace ktrl
