#include "core/terminal_capabilities.h"

namespace ktrl {

std::vector<std::string> ansi_foregrounds() {
    std::vector<std::string> strings;
    strings.reserve(16);
    for (int pc = 0; pc < 16; ++pc) {
        const int sgr = (pc < 8 ? 30 : 90) + kAnsiOfPc[static_cast<std::size_t>(pc & 7)];
        strings.push_back("\x1b[" + std::to_string(sgr) + "m");
    }
    return strings;
}

std::vector<std::string> ansi_backgrounds() {
    std::vector<std::string> strings;
    strings.reserve(kAnsiOfPc.size());
    for (const int ansi : kAnsiOfPc) strings.push_back("\x1b[4" + std::to_string(ansi) + "m");
    return strings;
}

ColourStrings::ColourStrings(const std::vector<std::string>& foregrounds, const std::vector<std::string>& backgrounds) {
    replace_foregrounds(foregrounds);
    for (std::size_t pc = 0; pc < backgrounds_.size() && pc < backgrounds.size(); ++pc)
        backgrounds_[pc] = backgrounds[pc];
}

void ColourStrings::replace_foregrounds(const std::vector<std::string>& foregrounds) {
    for (std::size_t pc = 0; pc < foregrounds_.size() && pc < foregrounds.size(); ++pc)
        foregrounds_[pc] = foregrounds[pc];
}

const std::string& ColourStrings::foreground(int pc) const {
    const auto index = static_cast<std::size_t>(pc & 0x0F);
    return made(foregrounds_[index], forms_.foreground, forms_.foreground_numbers[index]);
}

const std::string& ColourStrings::background(int pc) const {
    const auto index = static_cast<std::size_t>(pc & 0x07);
    return made(backgrounds_[index], forms_.background, forms_.background_numbers[index]);
}

const std::string& ColourStrings::made(std::optional<std::string>& slot, const std::string& form, int number) const {
    if (!slot) slot = forms_.instantiate == nullptr ? std::string() : forms_.instantiate(form, number);
    return *slot;
}

TerminalCapabilities::TerminalCapabilities(const TerminalCapabilities& other) = default;
TerminalCapabilities::TerminalCapabilities(TerminalCapabilities&& other) noexcept = default;
TerminalCapabilities& TerminalCapabilities::operator=(const TerminalCapabilities& other) = default;
TerminalCapabilities& TerminalCapabilities::operator=(TerminalCapabilities&& other) noexcept = default;
TerminalCapabilities::~TerminalCapabilities() = default;

const std::string& MoveStrings::made_for(int count) const {
    static const std::string kNone;
    if (count < 1 || count > kLongestMove) return kNone;
    const auto index = static_cast<std::size_t>(count);
    if (!plain_) return index < made_.size() ? made_[index] : kNone;
    if (made_.empty()) made_.resize(kLongestMove + 1);
    std::string& move = made_[index];
    if (move.empty()) move = before_ + std::to_string(count) + after_;
    return move;
}

}  // namespace ktrl
