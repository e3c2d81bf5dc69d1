// The terminal's answer to "where is the cursor?" (ESC [ 6 n): ESC [ row ;
// column R, found among whatever else the terminal sent meanwhile, typed
// keys included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ktrl {

// Finds the first cursor position report in `bytes` and cuts it out, leaving
// every other byte as it was; the (row, column) it gave, if there was one.
std::optional<std::pair<int, int>> take_cursor_report(std::string& bytes);

// The answer to "what are you?" (primary device attributes, ESC [ c), which
// every terminal gives: ESC [ ? digits and semicolons c. Asked after the
// cursor question, its answer marks the end of the cursor report, however
// late the link brings them. Cuts the first such answer out of `bytes`;
// whether there was one.
bool take_attributes_answer(std::string& bytes);

// The answers of questions whose wait ended before they came: over a slow
// link they still come, and must not be read as keys or left in the input
// for whoever reads the terminal after the program.
struct LateAnswers {
    bool report = false;      // a cursor position report
    bool attributes = false;  // an attributes answer
    bool any() const { return report || attributes; }
};

// Cuts the answers `due` names out of `bytes`, and takes each one found
// off the list.
void cut_late_answers(std::string& bytes, LateAnswers& due);

// What the terminal answered to the questions last sent: the cursor's place
// if it gave one, and whether its answers were all in before the wait ended.
struct CursorAnswer {
    std::optional<std::pair<int, int>> position;
    bool complete = false;
};

// How the terminal is asked where its cursor is: with the attributes
// question after it as the end of its answers; alone, for a terminal that
// reports the cursor but gives no attributes; or not at all, once it has
// answered nothing.
class CursorQuestions {
public:
    // The bytes to send; empty when the terminal is not asked any more.
    std::string_view questions() const;
    // Whether the answers end with the attributes answer.
    bool fenced() const { return form_ == Form::fenced; }
    void answered(const CursorAnswer& answer);

private:
    enum class Form : std::uint8_t { fenced, report_only, none };
    Form form_ = Form::fenced;
};

}  // namespace ktrl
