#pragma once

namespace ktrl {

// Removes KATREL.DAT and KATREL.BAK, shows the message, creates KATREL.DAT anew.
[[noreturn]] void reset_statistics();

}  // namespace ktrl
