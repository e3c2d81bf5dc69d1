/*
 * Draws a three-row banner at fixed positions, given as row then column, so the result depends on
 * the widths fitting together.
 */
#include "utility/opening_screen.h"

#include "console/console.h"

namespace ktrl {

void show_opening_screen() {
    clear_screen();
    set_color(13, 0);
    // These three have no locate(): they rely on the cleared screen leaving the cursor at the top
    // left.
    print_line(repeat_char(15, 220));
    print_line(repeat_char(10, 220));
    print_line(repeat_char(5, 220));
    set_color(10, 0);
    locate(1, 20);
    print_line(repeat_char(15, 196));
    locate(2, 16);
    print_line(repeat_char(15, 196));
    locate(3, 12);
    print_line(repeat_char(15, 196));
    locate(1, 45);
    print_line(repeat_char(15, 196));
    locate(2, 49);
    print_line(repeat_char(15, 196));
    locate(3, 53);
    print_line(repeat_char(15, 196));
    set_color(13, 0);
    // Each start moves right by 5 as the bar shrinks by 5, so all three end in column 78: 64 + 15
    // - 1, 69 + 10 - 1, 74 + 5 - 1.
    locate(1, 64);
    print_line(repeat_char(15, 220));
    locate(2, 69);
    print_line(repeat_char(10, 220));
    locate(3, 74);
    print_line(repeat_char(5, 220));
    set_color(15, 0);
    locate(2, 33);
    print_line(" KaTrel v1.10");
    set_color(12, 0);
    locate(3, 27);
    print_line(" KATrel v1.10 Config Pgrm");
}

}  // namespace ktrl
