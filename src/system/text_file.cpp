#include "system/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "system/program_end.h"

namespace ktrl {

namespace {

constexpr int kMaxLinkDepth = 40;  // as deep as Linux follows a chain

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
    if (info.st_uid == system_.effective_user()) return;
    struct stat directory {};
    if (system_.lstat(directory_of(link), directory) < 0 || directory.st_uid != info.st_uid)
        throw FileFailure{Failure::path_file_access_error};
}

std::string TextFileService::resolve_links(const std::string& name) {
    std::string path = name;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        struct stat info {};
        if (system_.lstat(path, info) < 0 || !S_ISLNK(info.st_mode)) return path;
        if (depth == kMaxLinkDepth) break;  // a loop, or a chain too long to follow
        check_link_owner(path, info);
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

// The existing file must be one that may be written; a missing one is
// created empty now, as the opening promises.
void TextFileService::check_target(TextFile& file) {
    int fd = system_.open(file.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd == -ENOENT) {
        fd = system_.open(file.target_, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
        if (fd == -EEXIST) fd = system_.open(file.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    }
    if (fd < 0) throw FileFailure{failure_for_open(-fd)};
    struct stat info {};
    const int stat_result = system_.fstat(fd, info);
    system_.close(fd);
    if (stat_result < 0) throw FileFailure{failure_for_open(-stat_result)};
    // Renaming over a device or a pipe would replace it with a plain file.
    if (!S_ISREG(info.st_mode)) throw FileFailure{Failure::path_file_access_error};
    file.mode_ = info.st_mode & 07777;
    file.owner_ = info.st_uid;
    file.group_ = info.st_gid;
    file.device_ = info.st_dev;
    file.inode_ = info.st_ino;
}

void TextFileService::open_in_place(TextFile& file) {
    const int fd = system_.open(file.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) throw FileFailure{failure_for_open(-fd)};
    file.fd_ = fd;
    file.in_place_ = true;
}

void TextFileService::create_temporary(TextFile& file) {
    const std::string stem = file.target_ + "." + std::to_string(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = stem;
        if (attempt > 0) {
            path += '.';
            path += std::to_string(attempt);
        }
        path += ".tmp";
        const int fd = system_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600);
        if (fd == -EEXIST) continue;
        if (fd == -EACCES || fd == -EPERM) return open_in_place(file);
        if (fd < 0) throw FileFailure{failure_for_open(-fd)};
        file.temporary_ = path;
        note_temporary(file.temporary_.c_str());
        file.fd_ = fd;
        return;
    }
    throw FileFailure{Failure::too_many_files};
}

TextFile& TextFileService::open_output(std::string_view name) {
    if (name.empty()) throw FileFailure{Failure::bad_file_name_or_number};
    TextFile file;
    file.target_ = resolve_links(std::string(name));
    check_target(file);
    for (const TextFile& other : files_)
        if (other.open_ && other.device_ == file.device_ && other.inode_ == file.inode_)
            throw FileFailure{Failure::file_already_open};
    try {
        file.pending_.reserve(TextFile::kBlockSize);
    } catch (const std::bad_alloc&) {
        throw FileFailure{Failure::out_of_memory};
    }
    create_temporary(file);
    file.not_yet_cut_ = true;
    file.open_ = true;
    files_.push_back(std::move(file));
    return files_.back();
}

void TextFileService::abandon(TextFile& file, Failure failure) {
    system_.close(file.fd_);
    if (!file.in_place_) {
        system_.unlink(file.temporary_);
        note_temporary(nullptr);
    }
    file.fd_ = -1;
    file.open_ = false;
    file.pending_.clear();
    throw FileFailure{failure};
}

void TextFileService::hand_over(TextFile& file) {
    // The old text is cut away by the rename at the close; until then the
    // disk still holds it. Written in place, the first hand-over cuts it.
    if (file.not_yet_cut_ && file.in_place_) {
        file.not_yet_cut_ = false;
        if (const int result = system_.truncate(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    }
    file.not_yet_cut_ = false;
    // The block counts as handed over, whatever the system makes of it.
    const std::string block = std::exchange(file.pending_, std::string());
    file.pending_.reserve(TextFile::kBlockSize);
    std::string_view rest = block;
    while (!rest.empty()) {
        const long written = system_.write(file.fd_, rest);
        if (written == -EINTR) continue;
        if (written < 0) abandon(file, failure_for_write(static_cast<int>(-written)));
        if (written == 0) abandon(file, Failure::disk_full);
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TextFileService::write_line(TextFile& file, std::string_view text) {
    if (!file.open_) throw FileFailure{Failure::bad_file_name_or_number};
    const auto add = [this, &file](char byte) {
        if (file.pending_.size() == TextFile::kBlockSize) hand_over(file);
        file.pending_ += byte;
    };
    for (char byte : text) add(byte);
    add('\r');
    add('\n');
}

void TextFileService::close(TextFile& file) {
    if (!file.open_) return;
    hand_over(file);
    if (const int result = system_.fsync(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    if (file.in_place_) {
        const int closed = system_.close(file.fd_);
        file.fd_ = -1;
        file.open_ = false;
        if (closed < 0) throw FileFailure{failure_for_write(-closed)};
        return;
    }
    finish_replacement(file);
}

// The temporary file takes the old one's owner and mode, and its place. The
// owner goes first: a change of owner clears the set-user-ID and
// set-group-ID bits, which the mode then puts back.
void TextFileService::finish_replacement(TextFile& file) {
    system_.fchown(file.fd_, file.owner_, file.group_);  // only where the process may
    if (const int result = system_.fchmod(file.fd_, file.mode_); result < 0) abandon(file, failure_for_write(-result));
    const int closed = system_.close(file.fd_);
    file.fd_ = -1;
    if (closed < 0) abandon(file, failure_for_write(-closed));
    if (const int result = system_.rename(file.temporary_, file.target_); result < 0)
        abandon(file, failure_for_write(-result));
    note_temporary(nullptr);
    file.open_ = false;
    // The rename itself reaches the disk with the directory.
    const int directory = system_.open(directory_of(file.target_), O_RDONLY | O_DIRECTORY, 0);
    if (directory >= 0) {
        const int synced = system_.fsync(directory);
        system_.close(directory);
        if (synced == -EIO) throw FileFailure{Failure::device_io_error};
    }
}

void TextFileService::close_all() {
    for (TextFile& file : files_) close(file);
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

void install_file_service(TextFileService& service) {
    installed = &service;
    install_hook(HookSlot::file_end, close_all_files);
}

}  // namespace ktrl
