#include "utility/settings_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/settings_file.h"
#include "linux/terminal_device.h"
#include "utility/questionnaire.h"

namespace ktrl {

namespace {

constexpr const char* kFileName = "KATREL.CFG";
// The program writes at most 8 answers of 255 characters and 25 lines of
// under 70: anything much larger is not its file.
constexpr std::size_t kLargestFile = std::size_t{16} * 1024;

struct FileText {
    std::string text;
    std::string failure;  // why it could not be read; empty when it was
};

// A FIFO or a device named KATREL.CFG is not waited on: it is opened
// without blocking and then refused as not a regular file.
FileText read_settings_file(FileSystem& files) {
    FileText read;
    const int fd = files.open(kFileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        read.failure = std::strerror(-fd);
        return read;
    }
    struct stat info {};
    if (const int status = files.fstat(fd, info); status < 0) {
        read.failure = std::strerror(-status);
    } else if (S_ISDIR(info.st_mode)) {
        read.failure = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        read.failure = "not a regular file";
    } else {
        std::array<char, 4096> block{};
        long got = 0;
        while ((got = files.read(fd, block)) > 0 && read.text.size() <= kLargestFile)
            read.text.append(block.data(), static_cast<std::size_t>(got));
        if (got < 0) read.failure = std::strerror(static_cast<int>(-got));
    }
    files.close(fd);
    return read;
}

int refuse_file(std::string_view why) {
    write_all(STDERR_FILENO, "ktrlcnfg: " + std::string(kFileName) + ": " + std::string(why) + "\n");
    return 1;
}

}  // namespace

int show_settings(FileSystem& files, const TerminalCapabilities& glyphs) {
    const FileText file = read_settings_file(files);
    if (!file.failure.empty()) return refuse_file(file.failure);
    const auto settings = file.text.size() <= kLargestFile ? settings_in_file(file.text) : std::nullopt;
    if (!settings) return refuse_file("not a settings file as this program writes it");
    // In the order the questions are asked; the file holds the board's name
    // before the output display.
    const std::array<std::pair<std::string_view, const std::string&>, 8> listing = {{
        {question::log_file, (*settings)[0]},
        {question::areas_file, (*settings)[1]},
        {question::output_file, (*settings)[3]},
        {question::bbs_name, (*settings)[2]},
        {question::net_address, (*settings)[4]},
        {question::show_stats, (*settings)[5]},
        {question::keep_log, (*settings)[6]},
        {question::mail_version, (*settings)[7]},
    }};
    std::string out;
    for (const auto& [asked, answer] : listing) {
        out += asked;
        out += text_in_character_set(answer, glyphs);
        out += '\n';
    }
    if (!write_all(STDOUT_FILENO, out)) {
        const int error = errno;
        write_all(STDERR_FILENO,
                  "ktrlcnfg: the settings could not be written: " + std::string(std::strerror(error)) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace ktrl
