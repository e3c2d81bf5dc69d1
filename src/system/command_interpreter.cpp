#include "system/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "linux/terminal.h"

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
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Only a plain name of the current directory: no path, no "." or "..".
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

std::string delete_file(std::string_view argument) {
    const std::string name(trim(argument));
    if (name.empty()) return line("Required parameter missing");
    struct stat info{};
    if (!is_plain_name(name) || lstat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return line("File not found");
    if (unlink(name.c_str()) != 0) return line(errno == ENOENT ? "File not found" : "Access denied");
    return {};
}

std::string write_to_file(std::string_view name, bool append, std::string_view text) {
    const std::string file(trim(name));
    if (!is_plain_name(file)) return line("File creation error");
    const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = open(file.c_str(), flags, 0666);
    if (fd < 0) return line("File creation error");
    write_all(fd, line(text));
    ::close(fd);
    return {};
}

std::string echo(std::string_view rest) {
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
    if (dotted) text.remove_prefix(1);
    else if (text.starts_with(' ')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const std::string output = (!dotted && text.empty()) ? std::string("ECHO is on") : std::string(text);
    if (redirected) return write_to_file(target, append, output);
    return line(output);
}

}  // namespace

std::string run_builtin_command(std::string_view command_line) {
    const std::string_view command = trim(command_line);
    if (command.empty()) return {};
    const std::size_t verb_end = std::min(command.find_first_of(" .>"), command.size());
    const std::string_view verb = command.substr(0, verb_end);
    const std::string_view rest = command.substr(verb_end);
    if (same_word(verb, "DEL") || same_word(verb, "ERASE")) return delete_file(rest);
    if (same_word(verb, "ECHO")) return echo(rest);
    return line("Bad command or file name");
}

}  // namespace ktrl
