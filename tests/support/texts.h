// The program's own texts that the tests look for on the screen and in the
// output, written once.
#pragma once

#include <string_view>

namespace ktrl::testing {

inline constexpr std::string_view kMenu = "Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: ";
inline constexpr std::string_view kResetMessage = "Statistics Have Been Reset.  Exiting Program...";
inline constexpr std::string_view kKeyWait = "Hit any key to return to system";

// The eight questions of a configuration run, each asked from column 5.
struct Question {
    int row;
    std::string_view prompt;
};

inline constexpr Question kQuestions[] = {
    {5, "Enter Path and Filename to KAPost Log File: "},
    {6, "Enter Path and Filename to Areas.Bbs File : "},
    {7, "Enter Path and Filename to Output Display : "},
    {9, "Enter Bulletin Board Name As Wanted     : "},
    {10, "Enter Your Primary Mail Network Address : "},
    {11, "Display Stats To Screen [1] Yes / [0] No: "},
    {13, "Keep Log Info in Data File / Del KAPOST.LOG [1] Yes / 0 [No: "},
    {15, "What Ver. Of KAPost are you running (ie. 1.0, 1.1, or 1.2) : "},
};

}  // namespace ktrl::testing
