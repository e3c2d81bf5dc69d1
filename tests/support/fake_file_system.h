// The real file calls, in a test's own directory, with any of them made to
// fail on demand and every write recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "linux/posix_file_system.h"
#include "system/file_system.h"

namespace ktrl::testing {

enum class Call { open, write, fsync, truncate, close, fstat, fchmod, rename, unlink, current_directory };

class FakeFileSystem final : public FileSystem {
public:
    // The nth call (from 1) of this kind fails with `error`.
    void fail(Call call, int nth, int error) { failures_[call] = {nth, error}; }
    // Writes take at most this many bytes each (a short write).
    void limit_writes(std::size_t bytes) { write_limit_ = bytes; }
    const std::vector<std::size_t>& writes() const { return writes_; }

    int open(const std::string& path, int flags, mode_t mode) override;
    long write(int fd, std::string_view bytes) override;
    int fsync(int fd) override;
    int truncate(int fd) override;
    int close(int fd) override;
    int fstat(int fd, struct stat& info) override;
    int lstat(const std::string& path, struct stat& info) override { return real().lstat(path, info); }
    long readlink(const std::string& path, std::string& target) override { return real().readlink(path, target); }
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override { return real().fchown(fd, owner, group); }
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int current_directory(std::string& path) override;

private:
    FileSystem& real() { return real_; }
    int injected(Call call);  // the error to give, or 0

    struct Failure {
        int nth;
        int error;
    };
    PosixFileSystem real_;
    std::map<Call, Failure> failures_;
    std::map<Call, int> counts_;
    std::size_t write_limit_ = 0;
    std::vector<std::size_t> writes_;
};

}  // namespace ktrl::testing
