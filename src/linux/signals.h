// Signals from outside: every one that ends the program gives the terminal
// back first and removes a half-written temporary file, then lets the
// signal end the process as it would have, so that a calling shell sees the
// usual status. A stop gives the terminal back until the program continues;
// a continue and a resize ask for the screen to be painted again.
//
// The handlers use only async-signal-safe calls on state prepared here in
// advance: the saved terminal settings, the bytes that reset the terminal's
// pen and cursor, and the temporary file's name.
#pragma once

#include <termios.h>
#include <csignal>

#include <string_view>

#include "core/key.h"

namespace ktrl {

void install_signal_handlers();

// The signal mask the program started with, for the programs it starts.
const sigset_t& start_signal_mask();

// What a handler has to give back.
void note_terminal_settings(int fd, const termios& original, const termios& taken);
void note_terminal_taken(bool taken);
// `hand_back` is what gives the terminal on `fd` back its pen and cursor.
void note_terminal_output(int fd, std::string_view hand_back);
void note_screen_changed();
void note_temporary_file(const char* path);  // nullptr once it is gone
// Every signal whose default action ends the program, the crash signals
// and the real-time ones included: the set the handlers are installed for
// and a hold holds off.
sigset_t ending_signals();
// Holds off (or lets through again) the signals that end the program.
void hold_ending_signals(bool hold);
void note_child(pid_t child);  // 0 once it has ended; it leads a process group of its own
// Whether the program found this signal ignored when it started (and so
// leaves it ignored, for itself and for the commands it runs).
bool ignored_from_the_start(int signal_number);

// Stops the program's process group as the terminal stops a background
// job that reads it (SIGTTIN); the continue is then a wakeup as any.
void stop_in_background();

// What woke the program while it waited, if anything: the screen must then
// be painted again, at a new size after a resize.
Wakeup take_wakeup();

// Waits until `fd` can be read or `timeout_ms` pass (-1: no limit), with the
// continue and resize signals let through only while waiting. Woken: a
// signal came (take_wakeup tells whether it was one of those).
enum class Readiness : std::uint8_t { readable, timed_out, woken };
Readiness wait_readable(int fd, int timeout_ms);

}  // namespace ktrl
