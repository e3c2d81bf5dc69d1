/*
 * Builds KATREL.CFG through the text-file service: eight answers first, then a fixed legend. The
 * lines only gather in memory as they are written, and the close hands them to the system. A
 * failure at any step ends the program through fail() instead of returning here, so there is no
 * result to check.
 */
#include "utility/config_file.h"

#include "system/text_file.h"

namespace ktrl {

void write_config_file(const ScannerSettings& settings) {
    TextFile& file = open_output("KATREL.CFG");
    write_line(file, settings.log_file);
    write_line(file, settings.areas_file);
    // The order of these calls is the file format. It follows the legend below, not the
    // declaration order of ScannerSettings: bbs_name is written third and output_file fourth,
    // although the struct declares them the other way round.
    write_line(file, settings.bbs_name);
    write_line(file, settings.output_file);
    write_line(file, settings.net_address);
    write_line(file, settings.show_stats);
    write_line(file, settings.keep_log);
    write_line(file, settings.mail_version);
    write_line(file, "|----------------------------------------------------------------");
    write_line(file, "|");
    write_line(file, "| Line (1) -=- Path and Filename to Log File");
    write_line(file, "|");
    write_line(file, "| Line (2) -=- Path and Filename to Areas.Bbs File");
    write_line(file, "|");
    write_line(file, "| Line (3) -=- Bbs Name");
    write_line(file, "|  ");
    write_line(file, "| Line (4) -=- Path and Filename to your output screen");
    write_line(file, "|");
    write_line(file, "| Line (5) -=- Your primary node number address");
    write_line(file, "| ");
    write_line(file, "| Line (6) -=- 0 - Don't show stats to screen & Writes to Output");
    write_line(file, "|              1 - Shows Stats to screen & Writes to Output");
    write_line(file, "|");
    write_line(file, "| Line (7) -=- 0 - Doesn't delete KAPOST.LOG and doesn't write to");
    write_line(file, "|                   a data file.");
    write_line(file, "|              1 - Deletes KAPOST.LOG and Writes to a data File.");
    write_line(file, "|");
    write_line(file, "| Line (8) -=- Version Of KAPost being ran.  (This feature ONLY!");
    write_line(file, "|              used in KATrel v1.00 and v1.10.) [Don't Use a V!]");
    write_line(file, "|              (i.e.: 1.0 or 1.1 or 1.2)");
    write_line(file, "|");
    write_line(file, "|----------------------------------------------------------------");
    // Except where the file is written in place, a previous KATREL.CFG stays whole until this call
    // renames the new one over it.
    close(file);
}

}  // namespace ktrl
