#include "support/fake_file_system.h"

namespace ktrl::testing {

// Every call counts, failed or not, and a failure strikes once: with fail(Call::write, 2, ENOSPC)
// the second write fails, while the first and third go through.
int FakeFileSystem::injected(Call call) {
    const int count = ++counts_[call];
    const auto found = failures_.find(call);
    return found != failures_.end() && found->second.nth == count ? found->second.error : 0;
}

int FakeFileSystem::open(const std::string& path, int flags, mode_t mode) {
    // injected() has not counted this open yet, hence the + 1. The number is 0 until a test sets
    // it, which no open can match.
    if (counts_[Call::open] + 1 == before_open_.first && before_open_.second) before_open_.second();
    if (const int error = injected(Call::open)) return -error;
    if ((flags & O_ACCMODE) != O_RDONLY) opened_for_writing_ += path + ";";
    return real().open(path, flags, mode);
}

long FakeFileSystem::write(int fd, std::string_view bytes) {
    if (const int error = injected(Call::write)) return -error;
    // A limit of 10 turns a write of 25 bytes into one of 10, and the caller must write the other
    // 15 itself.
    if (write_limit_ > 0 && bytes.size() > write_limit_) bytes = bytes.substr(0, write_limit_);
    const long written = real().write(fd, bytes);
    if (written > 0) writes_.push_back(static_cast<std::size_t>(written));
    // Starts the record afresh, so that it holds what followed the last write. A write made to
    // fail returns earlier and leaves the record alone.
    after_write_.clear();
    return written;
}

int FakeFileSystem::fsync(int fd) {
    note("fsync;");
    if (const int error = injected(Call::fsync)) return -error;
    return real().fsync(fd);
}

int FakeFileSystem::truncate(int fd) {
    if (const int error = injected(Call::truncate)) return -error;
    return real().truncate(fd);
}

int FakeFileSystem::unlink(const std::string& path) {
    if (const int error = injected(Call::unlink)) return -error;
    return real().unlink(path);
}

int FakeFileSystem::close(int fd) {
    note("close;");
    const int error = injected(Call::close);
    const int result = real().close(fd);  // the descriptor is gone either way
    return error ? -error : result;
}

int FakeFileSystem::fstat(int fd, struct stat& info) {
    if (const int error = injected(Call::fstat)) return -error;
    return real().fstat(fd, info);
}

int FakeFileSystem::fchmod(int fd, mode_t mode) {
    owner_and_mode_ += "chmod;";
    note("fchmod;");
    if (const int error = injected(Call::fchmod)) return -error;
    return real().fchmod(fd, mode);
}

int FakeFileSystem::rename(const std::string& from, const std::string& to) {
    note("rename;");
    if (const int error = injected(Call::rename)) return -error;
    return real().rename(from, to);
}

int FakeFileSystem::fchown(int fd, uid_t owner, gid_t group) {
    owner_and_mode_ += "chown;";
    note("fchown;");
    if (const int error = injected(Call::fchown)) return -error;
    return real().fchown(fd, owner, group);
}

int FakeFileSystem::open_unnamed(const std::string& directory, mode_t mode) {
    if (const int error = injected(Call::open_unnamed)) return -error;
    opened_for_writing_ += "(unnamed);";
    return real().open_unnamed(directory, mode);
}

int FakeFileSystem::link_file(int fd, const std::string& path) {
    note("link;");
    if (const int error = injected(Call::link)) return -error;
    return real().link_file(fd, path);
}

int FakeFileSystem::access(const std::string& path, int how) {
    if (const int error = injected(Call::access)) return -error;
    return real().access(path, how);
}

}  // namespace ktrl::testing
