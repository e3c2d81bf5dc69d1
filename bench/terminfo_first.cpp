// Linked with the shared prompt_floor.cpp, this makes the floor start as the
// utility must: with the C library and libtinfo loaded as shared libraries,
// and the terminal's entry read by setupterm() before the first write. The
// benchmark times it beside the plain floor, so that what the library itself
// costs is seen apart from what the utility adds.
#include <term.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void read_terminal_entry() {
    int error = 0;
    setupterm(nullptr, STDOUT_FILENO, &error);
}

}  // namespace
