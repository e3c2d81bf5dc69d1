#pragma once

namespace ktrl {

// The one question of the run and its dispatch; every branch ends the program.
[[noreturn]] void run_main_menu();

}  // namespace ktrl
