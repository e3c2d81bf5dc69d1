// The utility with every write of a file held up, so that the tests can
// signal it while it writes.
#include "linux/linux_file_system.h"
#include "support/slow_file_system.h"
#include "utility/program.h"

int main(int argc, char** argv) {
    ktrl::LinuxFileSystem real;
    ktrl::testing::SlowFileSystem slow(real);
    return ktrl::run_utility(argc, argv, slow);
}
