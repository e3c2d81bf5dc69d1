#include "core/cursor_report.h"

namespace ktrl {

namespace {

constexpr int kLargestNumber = 10000;  // further digits are not taken

}  // namespace

std::string_view CursorQuestions::questions() const {
    switch (form_) {
        case Form::fenced: return "\x1b[6n\x1b[c";
        case Form::report_only: return "\x1b[6n";
        case Form::none: break;
    }
    return {};
}

void CursorQuestions::answered(const CursorAnswer& answer) {
    if (!answer.complete) form_ = answer.position ? Form::report_only : Form::none;
}

std::optional<std::pair<int, int>> take_cursor_report(std::string& bytes) {
    for (std::size_t start = bytes.find('\x1b'); start != std::string::npos; start = bytes.find('\x1b', start + 1)) {
        std::size_t i = start + 1;
        if (i >= bytes.size() || bytes[i] != '[') continue;
        int numbers[2] = {0, 0};
        int which = 0;
        for (++i; i < bytes.size(); ++i) {
            const char c = bytes[i];
            // The limit is tested before the digit is added, so 9999 can still grow to 99999; a
            // digit after that ends the scan without a match, and the int cannot overflow.
            if (c >= '0' && c <= '9' && numbers[which] < kLargestNumber) {
                numbers[which] = numbers[which] * 10 + (c - '0');
            } else if (c == ';' && which == 0) {
                which = 1;
            } else {
                break;
            }
        }
        // The semicolon is required: ESC [ R, which the key decoder takes as a function key,
        // stays.
        if (i < bytes.size() && bytes[i] == 'R' && which == 1) {
            bytes.erase(start, i + 1 - start);
            return std::pair{numbers[0], numbers[1]};
        }
    }
    return std::nullopt;
}

void cut_late_answers(std::string& bytes, LateAnswers& due) {
    if (due.report && take_cursor_report(bytes)) due.report = false;
    if (due.attributes && take_attributes_answer(bytes)) due.attributes = false;
}

bool take_attributes_answer(std::string& bytes) {
    for (std::size_t start = bytes.find("\x1b[?"); start != std::string::npos;
         start = bytes.find("\x1b[?", start + 1)) {
        std::size_t i = start + 3;
        while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
        if (i < bytes.size() && bytes[i] == 'c') {
            bytes.erase(start, i + 1 - start);
            return true;
        }
    }
    return false;
}

}  // namespace ktrl
