#pragma once

namespace ktrl {

// The eight settings questions, KATREL.CFG written, the closing screen, the end.
[[noreturn]] void run_questionnaire();

}  // namespace ktrl
