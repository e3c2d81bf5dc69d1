// Handing one command line to the command interpreter: the program that
// COMSPEC names, run with "/C" and the line on the same terminal; or, when
// COMSPEC is not set, our own small interpreter.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "system/file_system.h"
#include "system/installed.h"
#include "system/process_runner.h"

namespace ktrl {

constexpr std::size_t kMaxCommandLine = 124;

// The screen's side of a hand-over, installed by the screen service: before
// the command the screen is brought up to date and the cursor shown where
// the command's output is to begin; after it, the print position is taken
// from where the command left the cursor. `write` shows the built-in
// interpreter's output at the print position.
struct CommandScreen {
    std::function<void()> lend;
    std::function<void()> take_back;
    std::function<void(std::string_view text)> write;
};
Installed install_command_screen(CommandScreen screen);
Installed install_command_service(ProcessRunner& processes, FileSystem& files);

void run_command(std::string_view command_line, Where where = Where::current());

// An interpreter's exit status says nothing (a DEL of a missing file is no
// failure), so what its commands were to do is checked on the files.
struct FileOwnership {
    bool known = false;  // a regular file was there
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
FileOwnership ownership_of(std::string_view name);
// A file that a command made anew takes the owner, group and mode of the one
// it replaced, as far as the process may set them (root under sudo may; the
// board's own account may set the mode of its file).
void give_ownership(std::string_view name, const FileOwnership& ownership);
// Each fails with "Path/File access error" where the file is not as the
// commands were to leave it.
void require_one_empty_line(std::string_view name, Where where = Where::current());
void require_missing(std::string_view name, Where where = Where::current());

}  // namespace ktrl
