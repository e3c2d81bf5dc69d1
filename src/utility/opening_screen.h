#pragma once

namespace ktrl {

// Clears the screen and draws the banner on rows 1 to 3.
void show_opening_screen();

}  // namespace ktrl
