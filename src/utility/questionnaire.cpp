/*
 * Asks its questions one below the other and keeps the answers in one ScannerSettings, which goes
 * to write_config_file after the last of them; a run that ends during the questions does not reach
 * that call. The rows are then blanked for the closing message, and end_program does not return.
 */
#include "utility/questionnaire.h"

#include "console/answer_input.h"
#include "console/console.h"
#include "system/program_end.h"
#include "utility/config_file.h"

namespace ktrl {

void run_questionnaire() {
    ScannerSettings settings;
    locate(5, 5);
    // 69 blanks from column 5 clear row 5 up to column 73; printing moves the cursor, hence the
    // second locate.
    print_line(repeat_char(69, ' '));
    locate(5, 5);
    settings.log_file = ask("Enter Path and Filename to KAPost Log File: ");
    locate(6, 5);
    settings.areas_file = ask("Enter Path and Filename to Areas.Bbs File : ");
    locate(7, 5);
    settings.output_file = ask("Enter Path and Filename to Output Display : ");
    locate(9, 5);
    settings.bbs_name = ask("Enter Bulletin Board Name As Wanted     : ");
    locate(10, 5);
    settings.net_address = ask("Enter Your Primary Mail Network Address : ");
    locate(11, 5);
    settings.show_stats = ask("Display Stats To Screen [1] Yes / [0] No: ");
    locate(13, 5);
    settings.keep_log = ask("Keep Log Info in Data File / Del KAPOST.LOG [1] Yes / 0 [No: ");
    locate(15, 5);
    settings.mail_version = ask("What Ver. Of KAPost are you running (ie. 1.0, 1.1, or 1.2) : ");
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
    // 241 is three rows of 80 and one more.
    print_line(repeat_char(241, ' '));
    locate(5, 33);
    print_line("Config Written...");
    locate(7, 28);
    print_line("Exiting KaTrel Config v1.1");
    end_program();
}

}  // namespace ktrl
