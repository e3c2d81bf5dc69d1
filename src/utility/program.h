// The configuration utility: the opening screen, then the one question whose
// answer decides the run. Every way out ends in ProgramEnd, caught here, so
// that the terminal is given back on the way.
//
// This is the one place that builds the Linux layer and hands it to the
// services; only the file system comes from the caller, so that a program
// built for the tests can hand in one whose writes are slow.
#pragma once

#include "system/file_system.h"

namespace ktrl {

// The whole run; the exit status.
int run_utility(int argc, char** argv, FileSystem& files);

}  // namespace ktrl
