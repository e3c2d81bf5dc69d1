#include "linux/linux_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace ktrl {

namespace {

int result_of(long value) { return value < 0 ? -errno : static_cast<int>(value); }

}  // namespace

int LinuxFileSystem::open(const std::string& path, int flags, mode_t mode) {
    return result_of(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

long LinuxFileSystem::read(int fd, std::span<char> into) {
    const ssize_t got = ::read(fd, into.data(), into.size());
    return got < 0 ? -errno : got;
}

long LinuxFileSystem::write(int fd, std::string_view bytes) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    return written < 0 ? -errno : written;
}

int LinuxFileSystem::fsync(int fd) { return result_of(::fsync(fd)); }
int LinuxFileSystem::truncate(int fd) { return result_of(::ftruncate(fd, 0)); }
int LinuxFileSystem::close(int fd) { return result_of(::close(fd)); }
int LinuxFileSystem::fstat(int fd, struct stat& info) { return result_of(::fstat(fd, &info)); }
int LinuxFileSystem::lstat(const std::string& path, struct stat& info) {
    return result_of(::lstat(path.c_str(), &info));
}

long LinuxFileSystem::readlink(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return -errno;
    target.assign(buffer, static_cast<std::size_t>(length));
    return length;
}

int LinuxFileSystem::fchmod(int fd, mode_t mode) { return result_of(::fchmod(fd, mode)); }
int LinuxFileSystem::fchown(int fd, uid_t owner, gid_t group) { return result_of(::fchown(fd, owner, group)); }
int LinuxFileSystem::rename(const std::string& from, const std::string& to) {
    return result_of(::rename(from.c_str(), to.c_str()));
}
int LinuxFileSystem::unlink(const std::string& path) { return result_of(::unlink(path.c_str())); }

int LinuxFileSystem::open_unnamed(const std::string& directory, mode_t mode) {
    return result_of(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

// Through /proc, as any user may; without /proc, as only a process that
// may read any file can.
int LinuxFileSystem::link_file(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -errno;
    return result_of(::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH));
}

int LinuxFileSystem::access(const std::string& path, int how) {
    return result_of(::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS));
}

int LinuxFileSystem::lock_directory() {
    if (directory_ >= 0) return directory_;
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    while (::flock(fd, LOCK_EX) < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return -error;
    }
    directory_ = fd;
    return fd;
}

void LinuxFileSystem::unlock_directory() {
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
}

}  // namespace ktrl
