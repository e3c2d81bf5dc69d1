// Sequential text files: lines of single bytes, each ended by CR LF, kept
// until the close and handed to the system there in one write.
//
// An existing file is not written in place where it can be helped. The new
// text goes to a temporary file beside it, a file with no name where the
// file system can make one (else one named NAME.<pid>.tmp), which takes the
// old file's owner (where the process may set it) and permission bits
// through its own descriptor, is flushed to the disk, and only then is
// given its name over the old one; a failure on the way leaves the old file
// byte for byte as it was and no temporary behind. A missing file is made
// the same way, so that there is never an empty one. The opening checks
// that the existing file may be written: a file with no write bit is
// refused even where the process could write it anyway (root). Where the
// directory refuses the temporary file but the file itself may be written,
// and where the file has other names (hard links) that must see the new
// text (in a directory of the user's own, or of the file's owner), it is
// written in place: cut and written in one go at the close,
// with the signals that end the program held off between the two, then
// flushed to the disk.
//
// Only a regular file is ever opened for writing: a device, a FIFO or a
// directory of that name is refused before it is opened, since opening a
// device can act. A symbolic link is followed to its target (as deep as the
// kernel would), but only a link that belongs to the user, or to the owner
// of the directory it stands in: a link planted by someone else is refused.
//
// The current directory is locked from the first opening until close_all(),
// so that two runs in one directory take their turns.
#pragma once

#include <sys/types.h>

#include <list>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "system/file_system.h"
#include "system/installed.h"
#include "system/own_process.h"

namespace ktrl {

// The owner, group and permission bits that a file made anew is to take.
struct FileOwnership {
    bool known = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// How an opening treats the name.
struct OutputRules {
    bool follow_links = true;  // else a symbolic link is refused
    // What a file that does not exist yet is to take; else it gets the
    // process's own owner and the mode its umask leaves.
    FileOwnership new_file;
};

class TextFile {
private:
    friend class TextFileService;
    dev_t device_ = 0;  // which file it is, for the "already open" check
    ino_t inode_ = 0;
    std::string target_;     // the file the name leads to, through any links
    std::string temporary_;  // the named temporary, where there is no unnamed one
    int fd_ = -1;
    std::string pending_;    // the whole text, until the close
    bool existed_ = false;   // there was a file to replace
    bool in_place_ = false;  // no temporary: the directory refused one, or other names share the file
    bool unnamed_ = false;   // the temporary has no name yet
    bool open_ = false;
    FileOwnership ownership_;  // what the new file takes
};

// A refusal of the system, as the failure number the report names.
struct FileFailure {
    Failure failure;
};

class TextFileService {
public:
    TextFileService(FileSystem& system, OwnProcess& process) : system_(system), process_(process) {}

    // Each of these throws FileFailure when the system refuses.
    TextFile& open_output(std::string_view name, const OutputRules& rules = {});
    void write_line(TextFile& file, std::string_view text);
    void close(TextFile& file);
    // Closes every file still open, and unlocks the directory.
    void close_all();

private:
    std::string resolve_links(const std::string& name, const OutputRules& rules, struct stat& found, int& result);
    void check_target(TextFile& file, const struct stat& found);
    void open_temporary(TextFile& file);
    void open_named_temporary(TextFile& file, mode_t mode);
    bool links_are_trusted(const std::string& target, const struct stat& found);
    void open_in_place(TextFile& file);
    void check_link_owner(const std::string& link, const struct stat& info);
    void give_ownership(TextFile& file);
    void put_in_place(TextFile& file);
    void flush_directory(const TextFile& file);
    void finish_replacement(TextFile& file);
    void finish_in_place(TextFile& file);
    void write_text(TextFile& file);
    [[noreturn]] void abandon(TextFile& file, Failure failure);

    FileSystem& system_;
    OwnProcess& process_;
    std::list<TextFile> files_;
    int locked_directory_ = -1;  // the current directory's descriptor, once locked
};

// Hands all of `bytes` to `fd`, as many writes as the system needs; 0, or
// minus the error (-ENOSPC where the system takes nothing more).
long write_everything(FileSystem& system, int fd, std::string_view bytes);

// Which failure a refused opening or creation is, and a refused write,
// flush, rename or close.
Failure failure_for_open(int error);
Failure failure_for_write(int error);

// The service of the run, for the utility; failures end the program with
// the report. install_file_service() makes `service` the one they use.
TextFile& open_output(std::string_view name, Where where = Where::current());
void write_line(TextFile& file, std::string_view text, Where where = Where::current());
void close(TextFile& file, Where where = Where::current());
void close_all_files();
Installed install_file_service(TextFileService& service);

}  // namespace ktrl
