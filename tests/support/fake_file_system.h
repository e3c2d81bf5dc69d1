// The real file calls, in a test's own directory, with any of them made to
// fail on demand and every write recorded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/posix_file_system.h"
#include "system/file_system.h"

namespace ktrl::testing {

enum class Call { open, write, fsync, truncate, close, fstat, fchmod, fchown, rename, unlink };

class FakeFileSystem final : public FileSystem {
public:
    // The nth call (from 1) of this kind fails with `error`.
    void fail(Call call, int nth, int error) { failures_[call] = {nth, error}; }
    // Writes take at most this many bytes each (a short write).
    void limit_writes(std::size_t bytes) { write_limit_ = bytes; }
    const std::vector<std::size_t>& writes() const { return writes_; }

    int open(const std::string& path, int flags, mode_t mode) override;
    long read(int fd, std::span<char> into) override { return real().read(fd, into); }
    long write(int fd, std::string_view bytes) override;
    int fsync(int fd) override;
    int truncate(int fd) override;
    int close(int fd) override;
    int fstat(int fd, struct stat& info) override;
    int lstat(const std::string& path, struct stat& info) override { return real().lstat(path, info); }
    long readlink(const std::string& path, std::string& target) override { return real().readlink(path, target); }
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    uid_t effective_user() override { return user_.value_or(real().effective_user()); }
    // The user the program runs as, as the file system is told.
    void run_as(uid_t user) { user_ = user; }
    // The order of the calls that change the file's owner and mode.
    const std::string& owner_and_mode_calls() const { return owner_and_mode_; }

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
    std::optional<uid_t> user_;
    std::string owner_and_mode_;
    std::vector<std::size_t> writes_;
};

}  // namespace ktrl::testing
