#include "utility/questionnaire.h"

#include "console/answer_input.h"
#include "console/console.h"
#include "system/program_end.h"
#include "utility/config_file.h"

namespace ktrl {

void run_questionnaire() {
    ScannerSettings settings;
    locate(5, 5);
    print_line(repeat_char(69, ' '));
    locate(5, 5);
    settings.log_file = ask(question::log_file);
    locate(6, 5);
    settings.areas_file = ask(question::areas_file);
    locate(7, 5);
    settings.output_file = ask(question::output_file);
    locate(9, 5);
    settings.bbs_name = ask(question::bbs_name);
    locate(10, 5);
    settings.net_address = ask(question::net_address);
    locate(11, 5);
    settings.show_stats = ask(question::show_stats);
    locate(13, 5);
    settings.keep_log = ask(question::keep_log);
    locate(15, 5);
    settings.mail_version = ask(question::mail_version);
    write_config_file(settings);
    locate(5, 1);
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(73, ' '));
    print_line(repeat_char(241, ' '));
    locate(5, 33);
    print_line("Config Written...");
    locate(7, 28);
    print_line("Exiting KaTrel Config v1.1");
    end_program();
}

}  // namespace ktrl
