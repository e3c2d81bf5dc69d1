#pragma once

#include <string_view>

namespace ktrl {

// The eight questions as the screen asks them (`ktrlcnfg --show` prints
// each beside its answer).
namespace question {
inline constexpr std::string_view log_file = "Enter Path and Filename to KAPost Log File: ";
inline constexpr std::string_view areas_file = "Enter Path and Filename to Areas.Bbs File : ";
inline constexpr std::string_view output_file = "Enter Path and Filename to Output Display : ";
inline constexpr std::string_view bbs_name = "Enter Bulletin Board Name As Wanted     : ";
inline constexpr std::string_view net_address = "Enter Your Primary Mail Network Address : ";
inline constexpr std::string_view show_stats = "Display Stats To Screen [1] Yes / [0] No: ";
inline constexpr std::string_view keep_log = "Keep Log Info in Data File / Del KAPOST.LOG [1] Yes / 0 [No: ";
inline constexpr std::string_view mail_version = "What Ver. Of KAPost are you running (ie. 1.0, 1.1, or 1.2) : ";
}  // namespace question

// The eight settings questions, KATREL.CFG written, the closing screen, the end.
[[noreturn]] void run_questionnaire();

}  // namespace ktrl
