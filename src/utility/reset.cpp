#include "utility/reset.h"

#include "console/console.h"
#include "system/command.h"
#include "system/program_end.h"

namespace ktrl {

void reset_statistics() {
    run_command("DEL KATREL.DAT");
    run_command("DEL KATREL.BAK");
    locate(5, 5);
    print_line(repeat_char(57, ' '));
    locate(5, 5);
    print_line("            Statistics Have Been Reset.  Exiting Program...         ");
    run_command("ECHO. > KATREL.DAT");
    end_program();
}

}  // namespace ktrl
