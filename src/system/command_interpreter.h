// A small command interpreter of our own, for when no COMSPEC names one:
// the commands the utility hands over, and nothing of a command line ever
// reaches a shell.
//
//   DEL name, ERASE name   removes a file of the current directory
//   ECHO text, ECHO.       writes the text (ECHO. an empty line)
//   ... > name, >> name    writes the output to a file of the current
//                          directory instead, anew or at its end
// Lines written to files end in CR LF. Anything else is a bad command. A
// redirection never follows a symbolic link and writes only to a regular
// file, so that nothing planted under the name can make it write elsewhere
// or wait for good. A file written anew is written as the text file service
// writes one: whole through a temporary that takes its name when complete.
#pragma once

#include <string>
#include <string_view>

#include "system/file_system.h"
#include "system/own_process.h"
#include "system/text_file.h"

namespace ktrl {

// What a file made anew under `name` is to take (see keep_ownership_of()).
struct KeptOwnership {
    std::string name;
    FileOwnership ownership;
};

// Carries out one command line in the current directory; returns what it
// writes to the screen.
std::string run_builtin_command(FileSystem& files, OwnProcess& process, std::string_view command_line,
                                const KeptOwnership& kept = {});

}  // namespace ktrl
