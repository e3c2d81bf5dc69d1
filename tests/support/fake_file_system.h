// The real file calls, in a test's own directory, with any of them made to
// fail on demand and every write recorded; and the process's own calls
// that the file work makes, recorded in the same order as the file calls
// around them, with the user it runs as made another on demand.
#pragma once

#include <fcntl.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux/linux_file_system.h"
#include "linux/linux_own_process.h"
#include "system/file_system.h"
#include "system/own_process.h"

namespace ktrl::testing {

enum class Call {
    open,
    write,
    fsync,
    truncate,
    close,
    fstat,
    fchmod,
    fchown,
    rename,
    unlink,
    open_unnamed,
    link,
    access
};

class FakeFileSystem final : public FileSystem, public OwnProcess {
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
    int open_unnamed(const std::string& directory, mode_t mode) override;
    int link_file(int fd, const std::string& path) override;
    int access(const std::string& path, int how) override;
    int lock_directory() override {
        ++locks_;
        return real().lock_directory();
    }
    void unlock_directory() override { real().unlock_directory(); }
    void note_temporary(const char* path) override {
        if (leftover_notes_ != nullptr) leftover_notes_->emplace_back(path ? path : "(none)");
    }
    uid_t effective_user() override { return user_.value_or(real_process_.effective_user()); }
    int process_id() override { return real_process_.process_id(); }
    void hold_ending_signals(bool hold) override {
        held_ += hold ? "hold;" : "release;";
        note(hold ? "hold;" : "release;");
        real_process_.hold_ending_signals(hold);
    }
    // The order in which the ending signals were held and released.
    const std::string& holds() const { return held_; }
    // The user the program runs as, as the file system is told.
    void run_as(uid_t user) { user_ = user; }
    // The order of the calls that change the file's owner and mode.
    const std::string& owner_and_mode_calls() const { return owner_and_mode_; }
    // The calls after the last write, in order (owner, mode, flush, close,
    // holds of the ending signals, rename).
    const std::string& calls_after_the_write() const { return after_write_; }
    // The paths opened for writing, each followed by a semicolon.
    const std::string& opened_for_writing() const { return opened_for_writing_; }
    // Where each temporary a signal's end would remove is told, "(none)" once it is gone.
    void record_leftovers(std::vector<std::string>* notes) { leftover_notes_ = notes; }
    // How often the directory's lock was asked for.
    int locks() const { return locks_; }
    // Runs `action` just before the nth open (from 1).
    void before_open(int nth, std::function<void()> action) { before_open_ = {nth, std::move(action)}; }

private:
    FileSystem& real() { return real_; }
    int injected(Call call);  // the error to give, or 0

    struct Failure {
        int nth;
        int error;
    };
    LinuxFileSystem real_;
    LinuxOwnProcess real_process_;
    std::map<Call, Failure> failures_;
    std::map<Call, int> counts_;
    std::size_t write_limit_ = 0;
    std::optional<uid_t> user_;
    void note(const char* call) { after_write_ += call; }

    std::string owner_and_mode_;
    std::string held_;
    std::string after_write_;
    std::string opened_for_writing_;
    std::pair<int, std::function<void()>> before_open_;
    std::vector<std::size_t> writes_;
    std::vector<std::string>* leftover_notes_ = nullptr;
    int locks_ = 0;
};

}  // namespace ktrl::testing
