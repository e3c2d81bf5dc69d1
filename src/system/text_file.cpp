#include "system/text_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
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

// The existing file must be a regular one that may be written; a missing
// one is created empty now, as the opening promises. Its type is known
// before it is opened: opening a device for writing can act on it.
void TextFileService::check_target(TextFile& file) {
    struct stat before {};
    const int found = system_.lstat(file.target_, before);
    if (found == 0 && !S_ISREG(before.st_mode)) throw FileFailure{Failure::path_file_access_error};
    if (found < 0 && found != -ENOENT) throw FileFailure{failure_for_open(-found)};
    constexpr int kExisting = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = found == 0 ? system_.open(file.target_, kExisting, 0) : -ENOENT;
    if (fd == -ENOENT) {
        fd = system_.open(file.target_, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0666);
        file.created_ = fd >= 0;
        if (fd == -EEXIST) fd = system_.open(file.target_, kExisting, 0);
    }
    if (fd < 0) throw FileFailure{failure_for_open(-fd)};
    struct stat info {};
    const int stat_result = system_.fstat(fd, info);
    system_.close(fd);
    if (stat_result < 0) throw FileFailure{failure_for_open(-stat_result)};
    // Renaming over a device or a pipe would replace it with a plain file;
    // and what was opened must be what was looked at.
    const bool swapped = found == 0 && (info.st_dev != before.st_dev || info.st_ino != before.st_ino);
    if (!S_ISREG(info.st_mode) || swapped) throw FileFailure{Failure::path_file_access_error};
    file.mode_ = info.st_mode & 07777;
    file.owner_ = info.st_uid;
    file.group_ = info.st_gid;
    file.device_ = info.st_dev;
    file.inode_ = info.st_ino;
    if (file.created_) note_created(file.target_.c_str());
}

// Written in place, the file is opened again: never through a link planted
// since the check, and only if it is still the file that was checked.
void TextFileService::open_in_place(TextFile& file) {
    const int fd = system_.open(file.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0);
    if (fd < 0) throw FileFailure{failure_for_open(-fd)};
    struct stat info {};
    if (system_.fstat(fd, info) < 0 || info.st_dev != file.device_ || info.st_ino != file.inode_) {
        system_.close(fd);
        throw FileFailure{Failure::path_file_access_error};
    }
    file.fd_ = fd;
    file.in_place_ = true;
}

namespace {

// "NAME.<pid>.tmp" or "NAME.<pid>.<n>.tmp": the process that made it.
std::optional<int> temporary_owner(std::string_view name, std::string_view base) {
    if (!name.starts_with(base) || !name.substr(base.size()).starts_with('.') || !name.ends_with(".tmp"))
        return std::nullopt;
    std::string_view middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - 4);
    const std::string_view pid = middle.substr(0, std::min(middle.find('.'), middle.size()));
    const std::string_view attempt = middle.substr(std::min(pid.size() + 1, middle.size()));
    const auto all_digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(pid) || (pid.size() < middle.size() && !all_digits(attempt))) return std::nullopt;
    return std::stoi(std::string(pid));
}

}  // namespace

// Left by a run that SIGKILL or a crash ended before it could clean up: the
// user's own temporaries of this file whose process is gone.
void TextFileService::remove_stale_temporaries(const std::string& target) {
    const std::string directory = directory_of(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? std::string() : directory + '/';
    for (const std::string& name : system_.names_in(directory)) {
        const std::optional<int> pid = temporary_owner(name, base);
        if (!pid || *pid == system_.process_id() || system_.process_running(*pid)) continue;
        const std::string path = prefix + name;
        struct stat info {};
        if (system_.lstat(path, info) == 0 && S_ISREG(info.st_mode) && info.st_uid == system_.effective_user())
            system_.unlink(path);
    }
}

void TextFileService::create_temporary(TextFile& file) {
    remove_stale_temporaries(file.target_);
    const std::string stem = file.target_ + "." + std::to_string(system_.process_id());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = stem;
        if (attempt > 0) {
            path += '.';
            path += std::to_string(attempt);
        }
        path += ".tmp";
        const int fd = system_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0600);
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
        file.pending_.reserve(kTextReserve);
    } catch (const std::bad_alloc&) {
        throw FileFailure{Failure::out_of_memory};
    }
    create_temporary(file);
    file.open_ = true;
    files_.push_back(std::move(file));
    return files_.back();
}

void TextFileService::abandon(TextFile& file, Failure failure) {
    if (file.fd_ >= 0) system_.close(file.fd_);
    if (!file.in_place_) {
        system_.unlink(file.temporary_);
        note_temporary(nullptr);
    }
    note_created(nullptr);  // the failure report says what became of it
    file.fd_ = -1;
    file.open_ = false;
    file.pending_.clear();
    throw FileFailure{failure};
}

// The whole text in one write, as far as the system takes it; the text
// counts as handed over, whatever the system makes of it.
void TextFileService::write_text(TextFile& file) {
    const std::string text = std::exchange(file.pending_, std::string());
    std::string_view rest = text;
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
    explicit HeldSignals(FileSystem& system) : system_(system) { system_.hold_ending_signals(true); }
    ~HeldSignals() { system_.hold_ending_signals(false); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    FileSystem& system_;
};

}  // namespace

// The old text goes only when the new one is written, in one step that no
// ending signal can part: only SIGKILL or a crash can leave it torn.
void TextFileService::finish_in_place(TextFile& file) {
    {
        HeldSignals held(system_);
        if (const int result = system_.truncate(file.fd_); result < 0) abandon(file, failure_for_write(-result));
        write_text(file);
        note_created(nullptr);
    }
    if (const int result = system_.fsync(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    const int closed = system_.close(file.fd_);
    file.fd_ = -1;
    file.open_ = false;
    if (closed < 0) throw FileFailure{failure_for_write(-closed)};
}

// The temporary file takes the old one's owner and mode before it is
// flushed, so that the rename publishes a finished file. The owner goes
// first: a change of owner clears the set-user-ID and set-group-ID bits,
// which the mode then puts back.
void TextFileService::finish_replacement(TextFile& file) {
    write_text(file);
    system_.fchown(file.fd_, file.owner_, file.group_);  // only where the process may
    if (const int result = system_.fchmod(file.fd_, file.mode_); result < 0) abandon(file, failure_for_write(-result));
    if (const int result = system_.fsync(file.fd_); result < 0) abandon(file, failure_for_write(-result));
    const int closed = system_.close(file.fd_);
    file.fd_ = -1;
    if (closed < 0) abandon(file, failure_for_write(-closed));
    {
        // Renamed and no longer to be removed, in one step.
        HeldSignals held(system_);
        if (const int result = system_.rename(file.temporary_, file.target_); result < 0)
            abandon(file, failure_for_write(-result));
        note_temporary(nullptr);
        note_created(nullptr);
    }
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

Installed install_file_service(TextFileService& service) {
    Installed guard = install_into(installed, &service);
    guard.keep(install_hook(HookSlot::file_end, close_all_files));
    return guard;
}

}  // namespace ktrl
