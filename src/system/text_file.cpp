#include "system/text_file.h"

#include <fcntl.h>

#include <cerrno>
#include <new>
#include <utility>

#include "system/program_end.h"

namespace ktrl {

namespace {

constexpr int kMaxLinkDepth = 40;           // as deep as Linux follows a chain
constexpr std::size_t kTextReserve = 1024;  // KATREL.CFG is about 940 bytes

struct ErrorRow {
    int error;
    Failure failure;
};

// Linux's refusals in terms of the failure table.
constexpr ErrorRow kOpenErrors[] = {
    {ENOENT, Failure::path_not_found},         {ENOTDIR, Failure::path_not_found},
    {ELOOP, Failure::path_not_found},          {ENAMETOOLONG, Failure::path_not_found},
    {EACCES, Failure::path_file_access_error}, {EPERM, Failure::path_file_access_error},
    {EISDIR, Failure::path_file_access_error}, {EROFS, Failure::permission_denied},
    {ETXTBSY, Failure::permission_denied},     {EBUSY, Failure::permission_denied},
    {EAGAIN, Failure::permission_denied},  // read-only file system, locks
    {EMFILE, Failure::too_many_files},         {ENFILE, Failure::too_many_files},
    {ENOSPC, Failure::too_many_files},         {EDQUOT, Failure::too_many_files},  // no room for another entry
    {ENOMEM, Failure::out_of_memory},          {ENXIO, Failure::device_unavailable},
    {ENODEV, Failure::device_unavailable},  // device unavailable
    {EIO, Failure::device_io_error},        // device I/O error
};

constexpr ErrorRow kWriteErrors[] = {
    {ENOSPC, Failure::disk_full},
    {EDQUOT, Failure::disk_full},
    {EFBIG, Failure::disk_full},
    {EIO, Failure::device_io_error},
    {EROFS, Failure::permission_denied},
    {EBUSY, Failure::permission_denied},
    {EAGAIN, Failure::permission_denied},
    {ETXTBSY, Failure::permission_denied},
    {EACCES, Failure::path_file_access_error},
    {EPERM, Failure::path_file_access_error},
    {ENXIO, Failure::device_unavailable},
    {ENODEV, Failure::device_unavailable},
    {ENOMEM, Failure::out_of_memory},
};

template <std::size_t N>
Failure look_up(const ErrorRow (&rows)[N], int error, Failure otherwise) {
    for (const ErrorRow& row : rows)
        if (row.error == error) return row.failure;
    return otherwise;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Failure failure_for_open(int error) { return look_up(kOpenErrors, error, Failure::too_many_files); }
Failure failure_for_write(int error) { return look_up(kWriteErrors, error, Failure::path_file_access_error); }

// Linux's own rule for links in sticky directories, everywhere: a link is
// followed only when it is the user's own or its directory owner's.
void TextFileService::check_link_owner(const std::string& link, const struct stat& info) {
    if (info.st_uid == process_.effective_user()) return;
    struct stat directory {};
    if (system_.lstat(directory_of(link), directory) < 0 || directory.st_uid != info.st_uid)
        throw FileFailure{Failure::path_file_access_error};
}

// The file the name leads to; `found` and `result` are what lstat said of it.
std::string TextFileService::resolve_links(const std::string& name, const OutputRules& rules, struct stat& found,
                                           int& result) {
    std::string path = name;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        result = system_.lstat(path, found);
        if (result < 0 || !S_ISLNK(found.st_mode)) return path;
        if (!rules.follow_links) throw FileFailure{Failure::path_file_access_error};
        if (depth == kMaxLinkDepth) break;  // a loop, or a chain too long to follow
        check_link_owner(path, found);
        std::string target;
        const long length = system_.readlink(path, target);
        if (length < 0) throw FileFailure{failure_for_open(static_cast<int>(-length))};
        if (target.front() == '/') {
            path = std::move(target);
        } else {
            path = directory_of(path);
            path += '/';
            path += target;
        }
    }
    throw FileFailure{Failure::path_not_found};
}

// The existing file must be a regular one that may be written. A file with
// no write bit at all is read-only for everyone, as the PC's read-only
// attribute is, root included.
void TextFileService::check_target(TextFile& file, const struct stat& found) {
    if (!S_ISREG(found.st_mode) || (found.st_mode & 0222) == 0) throw FileFailure{Failure::path_file_access_error};
    if (const int allowed = system_.access(file.target_, W_OK); allowed < 0)
        throw FileFailure{failure_for_open(-allowed)};
    file.ownership_ = {true, static_cast<mode_t>(found.st_mode & 07777), found.st_uid, found.st_gid};
    file.device_ = found.st_dev;
    file.inode_ = found.st_ino;
}

// A hard link may have been put under the name by whoever may write the
// directory, to any file that they may link (any at all where the system
// does not protect hard links): written in place, the other file would
// take the text. So the links are kept only where the directory is the
// user's own, or the file its owner's; elsewhere the file is replaced, and
// the other names keep the old text.
bool TextFileService::links_are_trusted(const std::string& target, const struct stat& found) {
    struct stat directory {};
    if (system_.lstat(directory_of(target), directory) < 0) return false;
    return directory.st_uid == process_.effective_user() || directory.st_uid == found.st_uid;
}

// Written in place, the file is opened now: never through a link planted
// since the check, and only if it is still the file that was checked.
void TextFileService::open_in_place(TextFile& file) {
    const int fd = system_.open(file.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0);
    if (fd < 0) throw FileFailure{failure_for_open(-fd)};
    struct stat info {};
    if (system_.fstat(fd, info) < 0 || !S_ISREG(info.st_mode) || info.st_dev != file.device_ ||
        info.st_ino != file.inode_) {
        system_.close(fd);
        throw FileFailure{Failure::path_file_access_error};
    }
    file.fd_ = fd;
    file.in_place_ = true;
}

namespace {

// Only this process makes names with its number in them: one that is there
// already is what an earlier run of the same number left.
std::string temporary_name(const std::string& target, int pid) { return target + "." + std::to_string(pid) + ".tmp"; }

// A replacement starts private and takes the old file's mode at the close;
// a new file takes what the umask leaves.
mode_t temporary_mode(bool ownership_known) { return ownership_known ? 0600 : 0666; }

}  // namespace

void TextFileService::open_named_temporary(TextFile& file, mode_t mode) {
    const std::string path = temporary_name(file.target_, process_.process_id());
    process_.note_temporary(path.c_str());  // before it exists: a signal may come at once
    for (int attempt = 0;; ++attempt) {
        const int fd = system_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, mode);
        if (fd >= 0) {
            file.temporary_ = path;
            file.fd_ = fd;
            return;
        }
        if (fd == -EEXIST && attempt == 0 && system_.unlink(path) == 0) continue;
        process_.note_temporary(nullptr);
        if ((fd == -EACCES || fd == -EPERM) && file.existed_) return open_in_place(file);
        throw FileFailure{failure_for_open(-fd)};
    }
}

// A temporary that nothing can leave behind: it has no name until it is
// complete. Where the file system has no such files, a named one.
void TextFileService::open_temporary(TextFile& file) {
    const mode_t mode = temporary_mode(file.ownership_.known);
    const int fd = system_.open_unnamed(directory_of(file.target_), mode);
    if (fd >= 0) {
        file.fd_ = fd;
        file.unnamed_ = true;
        return;
    }
    if (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL) return open_named_temporary(file, mode);
    if ((fd == -EACCES || fd == -EPERM) && file.existed_) return open_in_place(file);
    throw FileFailure{failure_for_open(-fd)};
}

TextFile& TextFileService::open_output(std::string_view name, const OutputRules& rules) {
    if (name.empty()) throw FileFailure{Failure::bad_file_name_or_number};
    // Where the directory cannot be locked, the runs in it are not kept apart.
    locked_directory_ = system_.lock_directory();
    TextFile file;
    struct stat found {};
    int result = 0;
    file.target_ = resolve_links(std::string(name), rules, found, result);
    if (result < 0 && result != -ENOENT) throw FileFailure{failure_for_open(-result)};
    file.existed_ = result == 0;
    if (file.existed_) {
        check_target(file, found);
    } else {
        file.ownership_ = rules.new_file;
    }
    for (const TextFile& other : files_) {
        const bool same_file =
            file.existed_ && other.existed_ && other.device_ == file.device_ && other.inode_ == file.inode_;
        if (other.open_ && (same_file || other.target_ == file.target_)) throw FileFailure{Failure::file_already_open};
    }
    try {
        file.pending_.reserve(kTextReserve);
    } catch (const std::bad_alloc&) {
        throw FileFailure{Failure::out_of_memory};
    }
    // Every name of a file with hard links must see the new text.
    if (file.existed_ && found.st_nlink > 1 && links_are_trusted(file.target_, found)) {
        open_in_place(file);
    } else {
        open_temporary(file);
    }
    file.open_ = true;
    files_.push_back(std::move(file));
    return files_.back();
}

void TextFileService::abandon(TextFile& file, Failure failure) {
    if (file.fd_ >= 0) system_.close(file.fd_);
    if (!file.temporary_.empty()) {
        system_.unlink(file.temporary_);
        process_.note_temporary(nullptr);
    }
    file.fd_ = -1;
    file.open_ = false;
    file.pending_.clear();
    throw FileFailure{failure};
}

long write_everything(FileSystem& system, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const long written = system.write(fd, bytes);
        if (written == -EINTR) continue;
        if (written < 0) return written;
        if (written == 0) return -ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The whole text in one write, as far as the system takes it.
void TextFileService::write_text(TextFile& file) {
    if (const long result = write_everything(system_, file.fd_, file.pending_); result < 0)
        abandon(file, failure_for_write(static_cast<int>(-result)));
}

void TextFileService::write_line(TextFile& file, std::string_view text) {
    if (!file.open_) throw FileFailure{Failure::bad_file_name_or_number};
    try {
        file.pending_ += text;
        file.pending_ += "\r\n";
    } catch (const std::bad_alloc&) {
        abandon(file, Failure::out_of_memory);
    }
}

void TextFileService::close(TextFile& file) {
    if (!file.open_) return;
    if (file.in_place_) return finish_in_place(file);
    finish_replacement(file);
}

namespace {

// The signals that end the program wait while it lives, and come after.
class HeldSignals {
public:
    explicit HeldSignals(OwnProcess& process) : process_(process) { process_.hold_ending_signals(true); }
    ~HeldSignals() { process_.hold_ending_signals(false); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    OwnProcess& process_;
};

}  // namespace

// The old text goes only when the new one is written, in one step that no
// signal sent from outside can part: only SIGKILL can leave it torn, and a
// full disk leaves the first part of the new text.
void TextFileService::finish_in_place(TextFile& file) {
    {
        HeldSignals held(process_);
        if (const int result = system_.truncate(file.fd_); result < 0) abandon(file, failure_for_write(-result));
        write_text(file);
    }
    file.pending_.clear();
    if (const int result = system_.fsync(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    const int closed = system_.close(file.fd_);
    file.fd_ = -1;
    file.open_ = false;
    if (closed < 0) throw FileFailure{failure_for_write(-closed)};
}

// Through the descriptor that wrote the file, before it has its name, and
// only on a file that has no other name: nothing put in its place can be
// given away. The owner goes first: a change of owner clears the
// set-user-ID and set-group-ID bits, which the mode then puts back.
void TextFileService::give_ownership(TextFile& file) {
    const FileOwnership& wanted = file.ownership_;
    if (!wanted.known) return;
    struct stat made {};
    if (const int result = system_.fstat(file.fd_, made); result < 0) abandon(file, failure_for_write(-result));
    if (made.st_nlink > (file.unnamed_ ? 0U : 1U)) abandon(file, Failure::path_file_access_error);
    const bool give_away = made.st_uid != wanted.owner || made.st_gid != wanted.group;
    if (give_away) system_.fchown(file.fd_, wanted.owner, wanted.group);  // only where the process may
    if (give_away || (made.st_mode & 07777) != wanted.mode) {
        if (const int result = system_.fchmod(file.fd_, wanted.mode); result < 0)
            abandon(file, failure_for_write(-result));
    }
}

// The finished temporary takes the file's name. An unnamed one is first
// named beside it, since a link cannot replace a name; where it cannot be
// named at all (no /proc, and no privilege to do without), the text goes
// into a named temporary after all.
void TextFileService::put_in_place(TextFile& file) {
    if (file.unnamed_) {
        if (!file.existed_) {
            const int linked = system_.link_file(file.fd_, file.target_);
            if (linked == 0) return;
            if (linked != -EEXIST && linked != -ENOENT) abandon(file, failure_for_write(-linked));
        }
        const std::string path = temporary_name(file.target_, process_.process_id());
        process_.note_temporary(path.c_str());
        int linked = system_.link_file(file.fd_, path);
        if (linked == -EEXIST && system_.unlink(path) == 0) linked = system_.link_file(file.fd_, path);
        if (linked == -ENOENT) {
            process_.note_temporary(nullptr);
            system_.close(file.fd_);
            file.fd_ = -1;
            file.unnamed_ = false;
            try {
                open_named_temporary(file, temporary_mode(file.ownership_.known));
            } catch (const FileFailure& failure) {
                abandon(file, failure.failure);
            }
            return file.in_place_ ? finish_in_place(file) : finish_replacement(file);
        }
        if (linked < 0) {
            process_.note_temporary(nullptr);
            abandon(file, failure_for_write(-linked));
        }
        file.temporary_ = path;
    }
    if (const int result = system_.rename(file.temporary_, file.target_); result < 0)
        abandon(file, failure_for_write(-result));
    file.temporary_.clear();
    process_.note_temporary(nullptr);
}

// The new name reaches the disk with its directory.
void TextFileService::flush_directory(const TextFile& file) {
    const std::string directory = directory_of(file.target_);
    const bool locked = directory == "." && locked_directory_ >= 0;
    const int fd = locked ? locked_directory_ : system_.open(directory, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return;
    const int synced = system_.fsync(fd);
    if (!locked) system_.close(fd);
    if (synced == -EIO) throw FileFailure{Failure::device_io_error};
}

void TextFileService::finish_replacement(TextFile& file) {
    write_text(file);
    give_ownership(file);
    if (const int result = system_.fsync(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    if (!file.unnamed_) {
        const int closed = system_.close(file.fd_);
        file.fd_ = -1;
        if (closed < 0) abandon(file, failure_for_write(-closed));
    }
    put_in_place(file);
    if (!file.open_) return;  // finished through a named temporary after all
    file.open_ = false;
    file.pending_.clear();
    const int unnamed = std::exchange(file.fd_, -1);
    try {
        flush_directory(file);
    } catch (const FileFailure&) {
        if (unnamed >= 0) system_.close(unnamed);
        throw;
    }
    // Flushed and in place: a close can lose nothing more.
    if (unnamed >= 0) system_.close(unnamed);
}

void TextFileService::close_all() {
    for (TextFile& file : files_) close(file);
    system_.unlock_directory();
    locked_directory_ = -1;
}

namespace {

TextFileService* installed = nullptr;

TextFileService& service() { return *installed; }

}  // namespace

TextFile& open_output(std::string_view name, Where where) {
    try {
        return service().open_output(name);
    } catch (const FileFailure& failure) {
        fail(failure.failure, where);
    }
}

void write_line(TextFile& file, std::string_view text, Where where) {
    try {
        service().write_line(file, text);
    } catch (const FileFailure& failure) {
        fail(failure.failure, where);
    }
}

void close(TextFile& file, Where where) {
    try {
        service().close(file);
    } catch (const FileFailure& failure) {
        fail(failure.failure, where);
    }
}

void close_all_files() {
    try {
        service().close_all();
    } catch (const FileFailure& failure) {
        fail(failure.failure);
    }
}

Installed install_file_service(TextFileService& service) {
    Installed guard = install_into(installed, &service);
    guard.keep(install_file_closer(close_all_files));
    return guard;
}

}  // namespace ktrl
