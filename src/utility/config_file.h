// KATREL.CFG, the scanner's settings: the eight answers by position, then a
// fixed block that explains them to a person reading the file.
#pragma once

#include "console/answer_input.h"

namespace ktrl {

struct ScannerSettings {
    Answer log_file;
    Answer areas_file;
    Answer output_file;
    Answer bbs_name;
    Answer net_address;
    Answer show_stats;
    Answer keep_log;
    Answer mail_version;
};

void write_config_file(const ScannerSettings& settings);

}  // namespace ktrl
