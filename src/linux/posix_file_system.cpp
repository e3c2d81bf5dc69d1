#include "system/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace ktrl {

namespace {

int result_of(long value) { return value < 0 ? -errno : static_cast<int>(value); }

class PosixFileSystem final : public FileSystem {
public:
    int open(const std::string& path, int flags, mode_t mode) override {
        return result_of(::open(path.c_str(), flags | O_CLOEXEC, mode));
    }
    long write(int fd, std::string_view bytes) override {
#ifdef KTRL_SLOW_WRITES_FOR_TESTS
        // Only in a program built for the tests: time to be interrupted.
        timespec pause{0, 300 * 1000 * 1000};
        nanosleep(&pause, nullptr);
#endif
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        return written < 0 ? -errno : written;
    }
    int fsync(int fd) override { return result_of(::fsync(fd)); }
    int close(int fd) override { return result_of(::close(fd)); }
    int fstat(int fd, struct stat& info) override { return result_of(::fstat(fd, &info)); }
    int lstat(const std::string& path, struct stat& info) override { return result_of(::lstat(path.c_str(), &info)); }
    long readlink(const std::string& path, std::string& target) override {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (length < 0) return -errno;
        target.assign(buffer, static_cast<std::size_t>(length));
        return length;
    }
    int fchmod(int fd, mode_t mode) override { return result_of(::fchmod(fd, mode)); }
    int fchown(int fd, uid_t owner, gid_t group) override { return result_of(::fchown(fd, owner, group)); }
    int rename(const std::string& from, const std::string& to) override {
        return result_of(::rename(from.c_str(), to.c_str()));
    }
    int unlink(const std::string& path) override { return result_of(::unlink(path.c_str())); }
    int current_directory(std::string& path) override {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer) == nullptr) return -errno;
        path = buffer;
        return 0;
    }
};

}  // namespace

FileSystem& real_file_system() {
    static PosixFileSystem system;
    return system;
}

}  // namespace ktrl
