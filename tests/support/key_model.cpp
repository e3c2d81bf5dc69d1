#include "support/key_model.h"

namespace ktrl::testing {

namespace {

constexpr std::size_t kLongest = 255;

bool separator(char c) { return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')); }

// One character typed: over the one at the edit position in overwrite
// mode, before it in insert mode; the bell when the line is full.
void enter_character(ModelLine& line, char c) {
    const bool replaces = !line.insert && line.position < line.text.size();
    if (!replaces && line.text.size() >= kLongest) {
        ++line.bells;
        return;
    }
    if (replaces) {
        line.text[line.position] = c;
    } else {
        line.text.insert(line.position, 1, c);
    }
    ++line.position;
}

// Tab's spaces go in like typed spaces; when they would make the line too
// long they are refused together, with one bell.
void enter_tab(ModelLine& line) {
    const std::size_t spaces = 8 - line.position % 8;
    const std::size_t replaced = line.insert ? 0 : std::min(spaces, line.text.size() - line.position);
    if (line.text.size() + spaces - replaced > kLongest) {
        ++line.bells;
        return;
    }
    for (std::size_t i = 0; i < spaces; ++i) enter_character(line, ' ');
}

void word_left(ModelLine& line) {
    std::size_t p = line.position;
    while (p > 0 && separator(line.text[p - 1])) --p;
    while (p > 0 && !separator(line.text[p - 1])) --p;
    line.position = p;
}

void word_right(ModelLine& line) {
    std::size_t p = line.position;
    while (p < line.text.size() && !separator(line.text[p])) ++p;
    while (p < line.text.size() && separator(line.text[p])) ++p;
    line.position = p;
}

bool switches_insert_off(Effect effect) {
    switch (effect) {
        case Effect::Enter:
        case Effect::Left:
        case Effect::Right:
        case Effect::Home:
        case Effect::End:
        case Effect::WordLeft:
        case Effect::WordRight:
        case Effect::CutToEnd:
        case Effect::ClearLine:
        case Effect::NothingOff:
        case Effect::Break: return true;
        default: return false;
    }
}

void apply(ModelLine& line, const Stroke& stroke) {
    if (switches_insert_off(stroke.effect)) line.insert = false;
    std::string& text = line.text;
    switch (stroke.effect) {
        case Effect::Enter:
        case Effect::End:
        case Effect::Break: line.position = text.size(); break;
        case Effect::Backspace:
            if (text.empty()) break;
            if (line.position == 0) {
                text.erase(0, 1);
            } else {
                text.erase(--line.position, 1);
            }
            break;
        case Effect::Delete:
            if (line.position < text.size()) text.erase(line.position, 1);
            break;
        case Effect::Left:
            if (line.position > 0) --line.position;
            break;
        case Effect::Right:
            if (line.position < text.size()) {
                ++line.position;
            } else {
                enter_character(line, ' ');
            }
            break;
        case Effect::Home: line.position = 0; break;
        case Effect::WordLeft: word_left(line); break;
        case Effect::WordRight: word_right(line); break;
        case Effect::CutToEnd: text.erase(line.position); break;
        case Effect::ClearLine:
            text.clear();
            line.position = 0;
            break;
        case Effect::ToggleInsert: line.insert = !line.insert; break;
        case Effect::Tab: enter_tab(line); break;
        case Effect::Bell: ++line.bells; break;
        case Effect::Character: enter_character(line, static_cast<char>(stroke.code)); break;
        case Effect::KeyLine:
        case Effect::NothingOff:
        case Effect::Nothing: break;
    }
}

}  // namespace

ModelLine model_line(const std::vector<Stroke>& strokes) {
    ModelLine line;
    for (const Stroke& stroke : strokes) apply(line, stroke);
    return line;
}

bool model_read_value(const std::string& line, std::string& value) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) {
        value.clear();
        return true;
    }
    if (line[at] == '"') {
        const std::size_t closing = line.find('"', at + 1);
        if (closing == std::string::npos) {
            value = line.substr(at + 1);
            return true;
        }
        value = line.substr(at + 1, closing - at - 1);
        return line.find_first_not_of(' ', closing + 1) == std::string::npos;
    }
    const std::size_t comma = line.find(',', at);
    value = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    value.erase(value.find_last_not_of(' ') + 1);
    return comma == std::string::npos;
}

ModelOutcome model_answers(const std::vector<EntryPlan>& entries) {
    ModelOutcome outcome;
    ModelLine line;
    for (const EntryPlan& entry : entries) {
        for (const Stroke& stroke : entry.strokes) {
            apply(line, stroke);
            if (stroke.effect != Effect::Enter) continue;
            outcome.bells += line.bells;
            std::string value;
            if (model_read_value(line.text, value)) outcome.answers.push_back(value);
            line = ModelLine{};
        }
    }
    return outcome;
}

}  // namespace ktrl::testing
