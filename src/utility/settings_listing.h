// `ktrlcnfg --show`: the settings in KATREL.CFG, each beside its question,
// in the locale's characters. It reads the file and changes nothing.
#pragma once

#include "core/terminal_capabilities.h"
#include "system/file_system.h"

namespace ktrl {

// Writes the listing to standard output, or one line to standard error
// where there is no KATREL.CFG in the format; the exit status.
int show_settings(FileSystem& files, const TerminalCapabilities& glyphs);

}  // namespace ktrl
