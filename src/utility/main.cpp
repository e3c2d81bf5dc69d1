#include "linux/linux_file_system.h"
#include "utility/program.h"

int main(int argc, char** argv) {
    ktrl::LinuxFileSystem files;
    return ktrl::run_utility(argc, argv, files);
}
