// The file calls of the text file service and the built-in interpreter,
// behind an interface so that tests can count them and make any of them
// fail. Every call returns the system's result, or minus the error number
// when it fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

namespace ktrl {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    virtual long read(int fd, std::span<char> into) = 0;     // one read() call
    virtual long write(int fd, std::string_view bytes) = 0;  // one write() call
    virtual int fsync(int fd) = 0;
    virtual int truncate(int fd) = 0;  // to zero length
    virtual int close(int fd) = 0;
    virtual int fstat(int fd, struct stat& info) = 0;
    virtual int lstat(const std::string& path, struct stat& info) = 0;
    virtual long readlink(const std::string& path, std::string& target) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    // A file with no name in `directory`, open for writing, that is gone at
    // its close unless link_file() has named it; -EOPNOTSUPP or -EISDIR
    // where the file system or the kernel cannot make one.
    virtual int open_unnamed(const std::string& directory, mode_t mode) = 0;
    // Names the file open on `fd`; -EEXIST where the name is taken.
    virtual int link_file(int fd, const std::string& path) = 0;
    // Whether the user may use `path` so (W_OK, X_OK), as the kernel decides.
    virtual int access(const std::string& path, int how) = 0;
    // The advisory lock of the current directory, which serialises the runs
    // in one directory: taken (waiting for it) at the first call and held
    // until unlock_directory(). Returns the directory's descriptor, for
    // flushing it, or minus the error where it cannot be locked.
    virtual int lock_directory() = 0;
    virtual void unlock_directory() = 0;
};

}  // namespace ktrl
