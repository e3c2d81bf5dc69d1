// The file system interface on Linux's own calls.
#pragma once

#include "system/file_system.h"

namespace ktrl {

class LinuxFileSystem final : public FileSystem {
public:
    LinuxFileSystem() = default;
    LinuxFileSystem(const LinuxFileSystem&) = delete;
    LinuxFileSystem& operator=(const LinuxFileSystem&) = delete;
    ~LinuxFileSystem() override { unlock_directory(); }

    int open(const std::string& path, int flags, mode_t mode) override;
    long read(int fd, std::span<char> into) override;
    long write(int fd, std::string_view bytes) override;
    int fsync(int fd) override;
    int truncate(int fd) override;
    int close(int fd) override;
    int fstat(int fd, struct stat& info) override;
    int lstat(const std::string& path, struct stat& info) override;
    long readlink(const std::string& path, std::string& target) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int open_unnamed(const std::string& directory, mode_t mode) override;
    int link_file(int fd, const std::string& path) override;
    int access(const std::string& path, int how) override;
    int lock_directory() override;
    void unlock_directory() override;

private:
    int directory_ = -1;  // the locked current directory
};

}  // namespace ktrl
