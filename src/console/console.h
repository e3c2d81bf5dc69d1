// The screen service: the one screen of the run, shown on the terminal, or
// written as bytes when standard output is not a terminal.
//
// Every operation either does its work or ends the program with the failure
// report; the call site given is the one the report names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/screen.h"

namespace ktrl {

void clear_screen(Where where = Where::current());
void set_color(int foreground, int background, Where where = Where::current());
void locate(int row, int column, Where where = Where::current());
std::string repeat_char(int count, int code, Where where = Where::current());
void print_line(std::string_view text, Where where = Where::current());
void write_char(std::uint8_t code);
void new_line();

// The start and end hooks, and the installation of both with the report output.
void read_screen_state();
void hand_back_screen();
void install_screen_service();

// Brings the terminal (and standard output) up to date with the model: before
// a key is waited for, before a command runs, and at every end.
void flush_screen();

// For the answer input and the command hand-over, which work on the same screen.
Screen& the_screen();
bool screen_is_bytes();  // standard output is not the console
void screen_used();
// Plain console output, as the reports and commands write it.
void write_plain(std::string_view text);

// Around a command run on the same terminal: the cursor shown in its normal
// shape at the print position before; after, the print position taken from
// where the command left the cursor, and what it may have written redrawn.
void lend_screen();
void take_screen_back();

}  // namespace ktrl
