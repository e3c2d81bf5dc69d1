// Handing one command line to the command interpreter: the program that
// COMSPEC names, run with "/C" and the line on the same terminal; or, when
// COMSPEC is not set, our own small interpreter.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "system/environment.h"
#include "system/file_system.h"
#include "system/installed.h"
#include "system/own_process.h"
#include "system/process_runner.h"

namespace ktrl {

constexpr std::size_t kMaxCommandLine = 124;

Installed install_command_service(ProcessRunner& processes, FileSystem& files, Environment& environment,
                                  OwnProcess& process);

void run_command(std::string_view command_line, Where where = Where::current());

// Before a reset changes anything: with the built-in interpreter, fails
// with "Path/File access error" where the directory would not let each of
// `removed` go (a directory of that name, a sticky directory and another
// user's file) or would not take a new file. An interpreter that COMSPEC
// names is its own affair. Either way the directory is locked from here on.
void require_directory_changes(std::initializer_list<std::string_view> removed, Where where = Where::current());
// A file that the commands make anew under `name` takes the owner, group
// and mode that the file of that name has now, as far as the process may
// set them (root under sudo may; the board's own account may set the mode
// of its file): the built-in interpreter sets them through the descriptor
// that writes the file, before it has its name; after an interpreter that
// COMSPEC names, they are set on the file it left only where that is a
// regular file with no other name.
void keep_ownership_of(std::string_view name);
// Each fails with "Path/File access error" where the file is not as the
// commands were to leave it.
void require_one_empty_line(std::string_view name, Where where = Where::current());
void require_missing(std::string_view name, Where where = Where::current());

}  // namespace ktrl
