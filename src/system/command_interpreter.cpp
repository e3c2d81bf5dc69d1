#include "system/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace ktrl {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper is undefined for negative values other than EOF, which a plain char from
               // 0x80 on may be, hence the casts.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Only a plain name of the current directory: no path, no "." or "..".
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

std::string delete_file(FileSystem& files, std::string_view argument) {
    const std::string name(trim(argument));
    if (name.empty()) return line("Required parameter missing");
    struct stat info {};
    if (!is_plain_name(name) || files.lstat(name, info) != 0 || S_ISDIR(info.st_mode)) return line("File not found");
    const int removed = files.unlink(name);
    // The name may vanish between lstat and unlink, so -ENOENT here gets the same message as a
    // file missing from the start.
    if (removed < 0) return line(removed == -ENOENT ? "File not found" : "Access denied");
    return {};
}

std::string append_to_file(FileSystem& files, const std::string& file, std::string_view text) {
    // A link is refused, and so is a FIFO or a device, without waiting on it.
    const int fd = files.open(file, O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return line("File creation error");
    struct stat info {};
    const bool regular = files.fstat(fd, info) == 0 && S_ISREG(info.st_mode);
    const bool written = regular && write_everything(files, fd, line(text)) == 0;
    const bool closed = files.close(fd) == 0;
    if (!regular) return line("File creation error");
    if (!written || !closed) return line("Write failure");
    return {};
}

// Never cut to nothing on the disk: the old file stays whole until the new
// one, complete and flushed, takes its name.
std::string replace_file(FileSystem& files, OwnProcess& process, const std::string& file, std::string_view text,
                         const KeptOwnership& kept) {
    TextFileService writer(files, process);
    OutputRules rules;
    rules.follow_links = false;
    if (kept.name == file) rules.new_file = kept.ownership;
    TextFile* opened = nullptr;
    try {
        opened = &writer.open_output(file, rules);
    } catch (const FileFailure&) {
        return line("File creation error");
    }
    try {
        writer.write_line(*opened, text);
        writer.close(*opened);
    } catch (const FileFailure&) {
        return line("Write failure");
    }
    return {};
}

std::string write_to_file(FileSystem& files, OwnProcess& process, std::string_view name, bool append,
                          std::string_view text, const KeptOwnership& kept) {
    const std::string file(trim(name));
    if (!is_plain_name(file)) return line("File creation error");
    return append ? append_to_file(files, file, text) : replace_file(files, process, file, text, kept);
}

std::string echo(FileSystem& files, OwnProcess& process, std::string_view rest, const KeptOwnership& kept) {
    std::string_view text = rest;
    std::string_view target;
    bool append = false;
    bool redirected = false;
    if (const auto arrow = rest.find('>'); arrow != std::string_view::npos) {
        redirected = true;
        text = rest.substr(0, arrow);
        append = rest.substr(arrow + 1).starts_with('>');
        target = rest.substr(arrow + (append ? 2 : 1));
    }
    // "ECHO." writes what follows the dot, an empty line for nothing.
    const bool dotted = text.starts_with('.');
    if (dotted || text.starts_with(' ')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const std::string output = (!dotted && text.empty()) ? std::string("ECHO is on") : std::string(text);
    if (redirected) return write_to_file(files, process, target, append, output, kept);
    return line(output);
}

}  // namespace

std::string run_builtin_command(FileSystem& files, OwnProcess& process, std::string_view command_line,
                                const KeptOwnership& kept) {
    const std::string_view command = trim(command_line);
    if (command.empty()) return {};
    const std::size_t verb_end = std::min(command.find_first_of(" .>"), command.size());
    const std::string_view verb = command.substr(0, verb_end);
    const std::string_view rest = command.substr(verb_end);
    if (same_word(verb, "DEL") || same_word(verb, "ERASE")) return delete_file(files, rest);
    if (same_word(verb, "ECHO")) return echo(files, process, rest, kept);
    return line("Bad command or file name");
}

}  // namespace ktrl
