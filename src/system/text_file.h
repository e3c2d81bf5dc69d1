// Sequential text files: lines of single bytes, each ended by CR LF, handed
// to the system in blocks of 512 bytes.
//
// An existing file is not written in place where it can be helped. The new
// text goes to a temporary file beside it, which the close flushes to the
// disk and renames over the old one, keeping its permission bits, and its
// owner where the process may set it; a failure on the way removes the
// temporary file and leaves the old one byte for byte as it was. The opening
// still checks that the existing file may be written, and creates a missing
// one empty. Only where the directory refuses the temporary file but the file
// itself may be written is it written in place: cut at the first hand-over,
// then the blocks, then flushed to the disk.
//
// A symbolic link is followed to its target (as deep as the kernel would),
// but only a link that belongs to the user, or to the owner of the directory
// it stands in: a link planted by someone else is refused.
#pragma once

#include <sys/types.h>

#include <list>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "system/file_system.h"

namespace ktrl {

class TextFile {
public:
    static constexpr std::size_t kBlockSize = 512;

private:
    friend class TextFileService;
    dev_t device_ = 0;  // which file it is, for the "already open" check
    ino_t inode_ = 0;
    std::string target_;     // the file the name leads to, through any links
    std::string temporary_;  // where the new text goes until the close
    int fd_ = -1;
    std::string pending_;
    bool not_yet_cut_ = false;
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

class TextFileService {
public:
    // `note_temporary` hears of each temporary file made and removed
    // (nullptr once it is gone), for an end that cannot wait: a signal.
    using TemporaryNote = void (*)(const char* path);
    explicit TextFileService(FileSystem& system, TemporaryNote note_temporary = nullptr)
        : system_(system), note_temporary_(note_temporary) {}

    // Each of these throws FileFailure when the system refuses.
    TextFile& open_output(std::string_view name);
    void write_line(TextFile& file, std::string_view text);
    void close(TextFile& file);
    void close_all();

private:
    std::string resolve_links(const std::string& name);
    void check_target(TextFile& file);
    void create_temporary(TextFile& file);
    void open_in_place(TextFile& file);
    void check_link_owner(const std::string& link, const struct stat& info);
    void finish_replacement(TextFile& file);
    void hand_over(TextFile& file);
    [[noreturn]] void abandon(TextFile& file, Failure failure);

    void note_temporary(const char* path) const {
        if (note_temporary_ != nullptr) note_temporary_(path);
    }

    FileSystem& system_;
    TemporaryNote note_temporary_;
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
void install_file_service(TextFileService& service);

}  // namespace ktrl
