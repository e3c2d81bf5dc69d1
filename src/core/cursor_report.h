// The terminal's answer to "where is the cursor?" (ESC [ 6 n): ESC [ row ;
// column R, found among whatever else the terminal sent meanwhile, typed
// keys included.
#pragma once

#include <optional>
#include <string>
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

}  // namespace ktrl
