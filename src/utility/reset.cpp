#include "utility/reset.h"

#include "console/console.h"
#include "system/command.h"
#include "system/program_end.h"

namespace ktrl {

void reset_statistics() {
    require_directory_changes({"KATREL.DAT", "KATREL.BAK"});
    keep_ownership_of("KATREL.DAT");
    run_command("DEL KATREL.DAT");
    run_command("DEL KATREL.BAK");
    locate(5, 5);
    print_line(repeat_char(57, ' '));
    locate(5, 5);
    print_line("            Statistics Have Been Reset.  Exiting Program...         ");
    run_command("ECHO. > KATREL.DAT");
    require_one_empty_line("KATREL.DAT");
    require_missing("KATREL.BAK");
    end_program();
}

}  // namespace ktrl
