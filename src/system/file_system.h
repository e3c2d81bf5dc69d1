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
#include <vector>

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
    virtual uid_t effective_user() = 0;
    virtual int process_id() = 0;
    // Whether a process of that number exists, whoever's it is.
    virtual bool process_running(int pid) = 0;
    // The names in a directory, "." and ".." left out; none where it cannot be read.
    virtual std::vector<std::string> names_in(const std::string& directory) = 0;
    // While held, the signals that end the program wait, so that a pair of
    // calls (a cut and the write after it) can only be torn apart by
    // SIGKILL or a crash.
    virtual void hold_ending_signals(bool hold) = 0;
};

}  // namespace ktrl
