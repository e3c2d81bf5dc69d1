#include "linux/linux_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ktrl {
namespace {

// A file with no name, written and then named: a call that succeeds says
// so whatever an earlier call left in errno.
TEST(LinuxFileSystem, AnUnnamedFileTakesItsNameWhenLinked) {
    char pattern[] = "/tmp/ktrlcnfg-posix-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    LinuxFileSystem files;
    const int fd = files.open_unnamed(directory, 0600);
    if (fd == -EOPNOTSUPP || fd == -EISDIR) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_GE(fd, 0);
    ASSERT_EQ(files.write(fd, "text\r\n"), 6);
    EXPECT_TRUE(std::filesystem::is_empty(directory));
    errno = EIO;
    EXPECT_EQ(files.link_file(fd, directory + "/NAMED"), 0);
    errno = EIO;
    EXPECT_EQ(files.link_file(fd, directory + "/NAMED"), -EEXIST);
    EXPECT_EQ(files.close(fd), 0);
    struct stat info {};
    ASSERT_EQ(stat((directory + "/NAMED").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 6);
    EXPECT_EQ(info.st_nlink, 1u);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace ktrl
