// A file system whose every write waits first, long enough for a test to
// signal the program in the middle of writing a file.
#pragma once

#include <time.h>

#include "system/file_system.h"

namespace ktrl::testing {

class SlowFileSystem final : public FileSystem {
public:
    // 300 ms. The value goes into tv_nsec, so it has to stay below 1,000,000,000, or nanosleep
    // refuses it and does not wait.
    static constexpr long kWriteDelayNs = 300L * 1000 * 1000;

    // Only a reference is kept, so the wrapped file system must outlive this object.
    explicit SlowFileSystem(FileSystem& real) : real_(real) {}

    long write(int fd, std::string_view bytes) override {
        // The wait comes before the bytes are handed on, so a signal that ends the process during
        // it leaves them unwritten. A signal that is handled cuts nanosleep short; the rest of the
        // pause is dropped and the write goes ahead at once.
        timespec pause{0, kWriteDelayNs};
        nanosleep(&pause, nullptr);
        return real_.write(fd, bytes);
    }

    int open(const std::string& path, int flags, mode_t mode) override { return real_.open(path, flags, mode); }
    long read(int fd, std::span<char> into) override { return real_.read(fd, into); }
    int fsync(int fd) override { return real_.fsync(fd); }
    int truncate(int fd) override { return real_.truncate(fd); }
    int close(int fd) override { return real_.close(fd); }
    int fstat(int fd, struct stat& info) override { return real_.fstat(fd, info); }
    int lstat(const std::string& path, struct stat& info) override { return real_.lstat(path, info); }
    long readlink(const std::string& path, std::string& target) override { return real_.readlink(path, target); }
    int fchmod(int fd, mode_t mode) override { return real_.fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override { return real_.fchown(fd, owner, group); }
    int rename(const std::string& from, const std::string& to) override { return real_.rename(from, to); }
    int unlink(const std::string& path) override { return real_.unlink(path); }
    int open_unnamed(const std::string& directory, mode_t mode) override { return real_.open_unnamed(directory, mode); }
    int link_file(int fd, const std::string& path) override { return real_.link_file(fd, path); }
    int access(const std::string& path, int how) override { return real_.access(path, how); }
    int lock_directory() override { return real_.lock_directory(); }
    void unlock_directory() override { real_.unlock_directory(); }

private:
    FileSystem& real_;
};

}  // namespace ktrl::testing
