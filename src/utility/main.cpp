// The configuration utility: the opening screen, then the one question whose
// answer decides the run. Every way out ends in ProgramEnd, caught here, so
// that the terminal is given back on the way.
#include <new>

#include "console/console.h"
#include "system/program_end.h"
#include "system/text_file.h"
#include "utility/menu.h"
#include "utility/opening_screen.h"

namespace {

// Gives the terminal back however the run leaves main, a bug included.
struct TakenStateGuard {
    ~TakenStateGuard() { ktrl::give_back_taken_state(); }
};

}  // namespace

int main() {
    try {
        TakenStateGuard guard;
        ktrl::install_screen_service();
        ktrl::install_file_service();
        try {
            ktrl::start_program();
        } catch (const std::bad_alloc&) {
            ktrl::startup_failure("Out of memory");
        }
        ktrl::show_opening_screen();
        ktrl::run_main_menu();
        ktrl::end_program();
    } catch (const ktrl::ProgramEnd& end) {
        return end.status;
    } catch (...) {
        return 255;
    }
}
