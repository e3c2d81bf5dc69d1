/*
 * Passes file operations to the matching system calls and hands failures back as negative errno
 * values, so that callers need not look at errno. Nothing is retried here: an interrupted call or
 * a short read or write is returned as it is, and going on with the rest is left to the caller.
 */
#include "linux/posix_file_system.h"

#include "linux/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <climits>

namespace ktrl {

namespace {

// The argument's system call has just run, so errno is still its own; a failure with ENOENT turns
// -1 into -2.
int result_of(long value) { return value < 0 ? -errno : static_cast<int>(value); }

}  // namespace

int PosixFileSystem::open(const std::string& path, int flags, mode_t mode) {
    // Close-on-exec keeps the descriptor out of the commands the program starts.
    return result_of(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

long PosixFileSystem::read(int fd, std::span<char> into) {
    const ssize_t got = ::read(fd, into.data(), into.size());
    return got < 0 ? -errno : got;
}

long PosixFileSystem::write(int fd, std::string_view bytes) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    return written < 0 ? -errno : written;
}

int PosixFileSystem::fsync(int fd) { return result_of(::fsync(fd)); }
// The file offset does not move, so a write after earlier reads would not start at 0.
int PosixFileSystem::truncate(int fd) { return result_of(::ftruncate(fd, 0)); }
int PosixFileSystem::close(int fd) { return result_of(::close(fd)); }
int PosixFileSystem::fstat(int fd, struct stat& info) { return result_of(::fstat(fd, &info)); }
int PosixFileSystem::lstat(const std::string& path, struct stat& info) {
    return result_of(::lstat(path.c_str(), &info));
}

long PosixFileSystem::readlink(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return -errno;
    // readlink adds no terminating null, so the length alone marks the end.
    target.assign(buffer, static_cast<std::size_t>(length));
    return length;
}

int PosixFileSystem::fchmod(int fd, mode_t mode) { return result_of(::fchmod(fd, mode)); }
int PosixFileSystem::fchown(int fd, uid_t owner, gid_t group) { return result_of(::fchown(fd, owner, group)); }
int PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return result_of(::rename(from.c_str(), to.c_str()));
}
int PosixFileSystem::unlink(const std::string& path) { return result_of(::unlink(path.c_str())); }

uid_t PosixFileSystem::effective_user() { return ::geteuid(); }

int PosixFileSystem::process_id() { return ::getpid(); }

// Signal 0 is checked but not sent. EPERM still means the process exists; pid must be positive, as
// 0 and negative values address groups.
bool PosixFileSystem::process_running(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

std::vector<std::string> PosixFileSystem::names_in(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Unqualified, the name would find this member and recurse without end.
void PosixFileSystem::hold_ending_signals(bool hold) { ktrl::hold_ending_signals(hold); }

}  // namespace ktrl
