/*
 * Asks one question and dispatches on the answer by plain, unchained comparisons, which works
 * because a chosen branch does not come back to the next one.
 */
#include "utility/menu.h"

#include "console/answer_input.h"
#include "console/console.h"
#include "system/program_end.h"
#include "utility/questionnaire.h"
#include "utility/reset.h"

namespace ktrl {

void run_main_menu() {
    locate(5, 5);
    set_color(11, 0);
    const Answer menu_answer = ask("Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: ");
    if (menu_answer == "C") run_questionnaire();
    if (menu_answer == "c") run_questionnaire();
    if (menu_answer == "R") reset_statistics();
    if (menu_answer == "r") reset_statistics();
    if (menu_answer == "q") end_program();
    if (menu_answer == "Q") end_program();
    // Any other answer, an empty one included, also leads to the questionnaire.
    run_questionnaire();
}

}  // namespace ktrl
