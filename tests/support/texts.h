// The program's own texts that the tests look for on the screen and in the
// output, written once.
#pragma once

#include <string_view>

namespace ktrl::testing {

inline constexpr std::string_view kMenu = "Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: ";
inline constexpr std::string_view kResetMessage = "Statistics Have Been Reset.  Exiting Program...";
inline constexpr std::string_view kKeyWait = "Hit any key to return to system";

}  // namespace ktrl::testing
