// The built-in interpreter's command lines, over a file system in memory:
// whatever the line, what it writes to the screen is nothing or whole lines,
// only names written in the line are touched, nothing but a plain name of
// the current directory is, nothing but a regular file is written, and
// every file it writes ends with a line end.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "system/command_interpreter.h"

namespace {

class MemoryFileSystem final : public ktrl::FileSystem, public ktrl::OwnProcess {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, mode_t> types;  // other than a regular file
    std::map<int, std::string> open_files;

    int open(const std::string& path, int flags, mode_t) override {
        if (path.find('/') != std::string::npos || path == "." || path == "..") std::abort();
        if (types.count(path) && (flags & O_NOFOLLOW) && S_ISLNK(types[path])) return -ELOOP;
        if (!files.count(path) && !types.count(path)) {
            if (!(flags & O_CREAT)) return -ENOENT;
            files[path];
        }
        const int fd = next_fd_++;
        open_files[fd] = path;
        if ((flags & O_APPEND) == 0 && (flags & O_TRUNC)) files[path].clear();
        return fd;
    }
    long read(int, std::span<char>) override { return 0; }
    long write(int fd, std::string_view bytes) override {
        files[open_files.at(fd)] += bytes;
        return static_cast<long>(bytes.size());
    }
    int fsync(int) override { return 0; }  // the directory's descriptor too
    int truncate(int fd) override {
        files[open_files.at(fd)].clear();
        return 0;
    }
    int close(int fd) override { return open_files.erase(fd) ? 0 : -EBADF; }
    int fstat(int fd, struct stat& info) override { return stat_of(open_files.at(fd), info); }
    int lstat(const std::string& path, struct stat& info) override { return stat_of(path, info); }
    long readlink(const std::string&, std::string&) override { return -EINVAL; }
    int fchmod(int, mode_t) override { return 0; }
    int fchown(int, uid_t, gid_t) override { return 0; }
    int rename(const std::string& from, const std::string& to) override {
        if (to.find('/') != std::string::npos || !files.count(from)) std::abort();
        types.erase(to);
        files[to] = files[from];
        files.erase(from);
        return 0;
    }
    int unlink(const std::string& path) override {
        if (path.find('/') != std::string::npos) std::abort();
        return files.erase(path) || types.erase(path) ? 0 : -ENOENT;
    }
    uid_t effective_user() override { return 0; }
    int process_id() override { return 1; }
    // An unnamed file in the directory, named by link_file; never "."
    // opened as a file.
    int open_unnamed(const std::string& directory, mode_t) override {
        if (directory != ".") std::abort();
        const int fd = next_fd_++;
        open_files[fd] = kUnnamed + std::to_string(fd);
        files[open_files[fd]];
        return fd;
    }
    int link_file(int fd, const std::string& path) override {
        if (path.find('/') != std::string::npos) std::abort();
        if (files.count(path) || types.count(path)) return -EEXIST;
        files[path] = files[open_files.at(fd)];
        return 0;
    }
    int access(const std::string&, int) override { return 0; }
    int lock_directory() override { return kDirectory; }
    void unlock_directory() override {}
    void hold_ending_signals(bool) override {}
    void note_temporary(const char*) override {}
    // The unnamed files are gone once closed.
    void forget_unnamed() {
        std::erase_if(files, [](const auto& entry) { return entry.first.starts_with(kUnnamed); });
    }
    static constexpr int kDirectory = 1000;
    static constexpr const char* kUnnamed = "\x01unnamed";

private:
    int stat_of(const std::string& path, struct stat& info) {
        info = {};
        if (types.count(path)) {
            info.st_mode = types[path];
            return 0;
        }
        if (!files.count(path)) return -ENOENT;
        info.st_mode = S_IFREG | 0644;
        info.st_size = static_cast<off_t>(files[path].size());
        return 0;
    }
    int next_fd_ = 3;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 124));
    MemoryFileSystem files;
    files.files = {{"KATREL.DAT", "statistics"}, {"KATREL.BAK", "backup"}};
    files.types = {{"LINK", S_IFLNK | 0777}, {"FIFO", S_IFIFO | 0644}, {"DIR", S_IFDIR | 0755}};
    const auto before = files.files;
    const std::string shown = ktrl::run_builtin_command(files, files, line);
    files.forget_unnamed();
    if (!shown.empty() && !shown.ends_with("\r\n")) std::abort();
    if (!files.open_files.empty()) std::abort();  // every file it opened is closed
    for (const auto& [name, contents] : files.files) {
        const auto old = before.find(name);
        if (old != before.end() && old->second == contents) continue;
        if (line.find(name) == std::string::npos) std::abort();  // a name the line does not hold
        if (!contents.empty() && !contents.ends_with("\r\n")) std::abort();
    }
    for (const auto& [name, contents] : before)
        if (!files.files.count(name) && line.find(name) == std::string::npos) std::abort();
    // A link, a FIFO or a directory is never written to.
    for (const auto& [name, type] : files.types)
        if (files.files.count(name)) std::abort();
    return 0;
}
