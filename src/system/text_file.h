// Sequential text files: lines of single bytes, each ended by CR LF, kept
// until the close and handed to the system there in one write.
//
// An existing file is not written in place where it can be helped. The new
// text goes to a temporary file beside it, which takes the old one's owner
// (where the process may set it) and permission bits, is flushed to the disk
// and renamed over the old one; a failure on the way removes the temporary
// file and leaves the old one byte for byte as it was. The opening still
// checks that the existing file may be written, and creates a missing one
// empty; a signal that ends the program before the rename removes that empty
// file again, and the temporary. Only where the directory refuses the
// temporary file but the file itself may be written is it written in place:
// cut and written in one go at the close, with the signals that end the
// program held off between the two, then flushed to the disk.
//
// Only a regular file is ever opened for writing: a device, a FIFO or a
// directory of that name is refused before it is opened, since opening a
// device can act. A symbolic link is followed to its target (as deep as the
// kernel would), but only a link that belongs to the user, or to the owner
// of the directory it stands in: a link planted by someone else is refused.
// Temporary files of earlier runs that were killed outright are removed.
#pragma once

#include <sys/types.h>

#include <list>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "system/file_system.h"
#include "system/installed.h"

namespace ktrl {

class TextFile {
private:
    friend class TextFileService;
    dev_t device_ = 0;  // which file it is, for the "already open" check
    ino_t inode_ = 0;
    std::string target_;     // the file the name leads to, through any links
    std::string temporary_;  // where the new text goes until the close
    int fd_ = -1;
    std::string pending_;    // the whole text, until the close
    bool created_ = false;   // the opening made the file, empty
    bool in_place_ = false;  // no temporary: the directory refused one
    bool open_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

// A refusal of the system, as the failure number the report names.
struct FileFailure {
    Failure failure;
};

// What an end that cannot wait (a signal) must remove: each temporary file
// made, and a file the opening created empty; nullptr once there is nothing
// to remove.
struct LeftoverNotes {
    void (*temporary)(const char* path) = nullptr;
    void (*created_empty)(const char* path) = nullptr;
};

class TextFileService {
public:
    explicit TextFileService(FileSystem& system, LeftoverNotes notes = {}) : system_(system), notes_(notes) {}

    // Each of these throws FileFailure when the system refuses.
    TextFile& open_output(std::string_view name);
    void write_line(TextFile& file, std::string_view text);
    void close(TextFile& file);
    void close_all();

private:
    std::string resolve_links(const std::string& name);
    void check_target(TextFile& file);
    void remove_stale_temporaries(const std::string& target);
    void create_temporary(TextFile& file);
    void open_in_place(TextFile& file);
    void check_link_owner(const std::string& link, const struct stat& info);
    void finish_replacement(TextFile& file);
    void finish_in_place(TextFile& file);
    void write_text(TextFile& file);
    [[noreturn]] void abandon(TextFile& file, Failure failure);

    void note_temporary(const char* path) const {
        if (notes_.temporary != nullptr) notes_.temporary(path);
    }
    void note_created(const char* path) const {
        if (notes_.created_empty != nullptr) notes_.created_empty(path);
    }

    FileSystem& system_;
    LeftoverNotes notes_;
    std::list<TextFile> files_;
};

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
