// The answer editor as its key table describes it, for the tests' expected
// answers: written from the table's words, sharing nothing with the program.
#pragma once

#include <string>
#include <vector>

#include "support/key_table.h"

namespace ktrl::testing {

struct ModelOutcome {
    std::vector<std::string> answers;  // one per question, in the order asked
    int bells = 0;
};

// Runs the keys of a configuration run's entries through the editor; a
// line that does not read as one value asks the same question again.
ModelOutcome model_answers(const std::vector<EntryPlan>& entries);

// The editor's line after the keys, with no Enter (for the model's own checks).
struct ModelLine {
    std::string text;
    std::size_t position = 0;
    bool insert = false;
    int bells = 0;
};
ModelLine model_line(const std::vector<Stroke>& strokes);

// The one value a line reads as, or nothing when it does not read as one.
bool model_read_value(const std::string& line, std::string& value);

}  // namespace ktrl::testing
