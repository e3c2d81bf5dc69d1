#include "system/command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <exception>

#include "system/command_interpreter.h"
#include "system/program_end.h"

namespace ktrl {

namespace {

struct CommandService {
    ProcessRunner* processes = nullptr;
    FileSystem* files = nullptr;
    Environment* environment = nullptr;
    OwnProcess* process = nullptr;
    KeptOwnership kept;
};

CommandService service;

// The screen and the terminal lent to a command for as long as it runs, and
// taken back however its start ends, a throw included.
class HandOver {
public:
    HandOver() : throws_under_way_(std::uncaught_exceptions()) {
        screen_service().lend();
        release_terminal();
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
    // Taking them back can throw too: the screen asks the terminal where the
    // command left the cursor and keeps the answer in memory, which may run
    // out. On the normal way out, that throw goes on to main like any other,
    // hence noexcept(false). On the way out of a throw, a second one would
    // end the program in std::terminate with the terminal never given back,
    // so there it is dropped and the first goes on.
    ~HandOver() noexcept(false) {
        if (std::uncaught_exceptions() == throws_under_way_) {
            take_back();
            return;
        }
        try {
            take_back();
        } catch (...) {}
    }

private:
    static void take_back() {
        retake_terminal();
        screen_service().take_back();
    }

    int throws_under_way_;
};

// Starts the interpreter with the terminal given back for the time it runs;
// returns its start-up error, 0 when it ran.
int run_interpreter(const std::string& interpreter, std::string_view command_line) {
    std::vector<std::string> arguments = {interpreter};
    if (!command_line.empty()) {
        arguments.emplace_back("/C");
        arguments.emplace_back(command_line);
    }
    const HandOver hand_over;
    return service.processes->run_and_wait(interpreter, arguments);
}

// The regular file of that name, never a link, a FIFO or a device, opened
// for reading; -1 where there is none.
int open_regular(std::string_view name) {
    const int fd = service.files->open(std::string(name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return -1;
    struct stat info {};
    if (service.files->fstat(fd, info) == 0 && S_ISREG(info.st_mode)) return fd;
    service.files->close(fd);
    return -1;
}

// After an interpreter of COMSPEC's: only a file with no other name, so that
// a hard link put in its place to someone else's file gives nothing away.
void pass_ownership_on() {
    const FileOwnership& wanted = service.kept.ownership;
    if (!wanted.known) return;
    const int fd = open_regular(service.kept.name);
    if (fd < 0) return;
    struct stat info {};
    if (service.files->fstat(fd, info) == 0 && info.st_nlink == 1) {
        // The owner first: a change of owner clears the set-ID bits, which
        // the mode then puts back. Either may be refused; the file stays usable.
        service.files->fchown(fd, wanted.owner, wanted.group);
        service.files->fchmod(fd, wanted.mode);
    }
    service.files->close(fd);
}

}  // namespace

Installed install_command_service(ProcessRunner& processes, FileSystem& files, Environment& environment,
                                  OwnProcess& process) {
    Installed installed = install_into(service.processes, &processes);
    installed.keep(install_into(service.files, &files));
    installed.keep(install_into(service.environment, &environment));
    installed.keep(install_into(service.process, &process));
    return installed;
}

void run_command(std::string_view command_line, Where where) {
    if (command_line.size() > kMaxCommandLine) fail(Failure::illegal_function_call, where);
    service.files->lock_directory();
    const auto interpreter = service.environment->value("COMSPEC");
    if (!interpreter) {
        screen_service().write_plain(run_builtin_command(*service.files, *service.process, command_line, service.kept));
        return;
    }
    const int error = run_interpreter(*interpreter, command_line);
    if (error == ENOMEM || error == EAGAIN) fail(Failure::out_of_memory, where);
    if (error != 0) fail(Failure::illegal_function_call, where);
    pass_ownership_on();
}

void require_directory_changes(std::initializer_list<std::string_view> removed, Where where) {
    FileSystem& files = *service.files;
    files.lock_directory();
    if (service.environment->value("COMSPEC")) return;
    struct stat directory {};
    if (files.access(".", W_OK | X_OK) < 0 || files.lstat(".", directory) < 0)
        fail(Failure::path_file_access_error, where);
    const uid_t user = service.process->effective_user();
    const bool others_kept = (directory.st_mode & S_ISVTX) != 0 && user != 0 && directory.st_uid != user;
    for (const std::string_view name : removed) {
        struct stat info {};
        if (files.lstat(std::string(name), info) != 0) continue;
        if (S_ISDIR(info.st_mode) || (others_kept && info.st_uid != user)) fail(Failure::path_file_access_error, where);
    }
}

void keep_ownership_of(std::string_view name) {
    service.files->lock_directory();
    service.kept = {std::string(name), {}};
    struct stat info {};
    if (service.files->lstat(service.kept.name, info) == 0 && S_ISREG(info.st_mode))
        service.kept.ownership = {true, static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

void require_one_empty_line(std::string_view name, Where where) {
    const int fd = open_regular(name);
    if (fd < 0) fail(Failure::path_file_access_error, where);
    // One empty line: CR LF as the built-in interpreter writes it, or a
    // line feed alone from a Unix interpreter.
    std::array<char, 3> start{};
    long got = 0;
    do {
        got = service.files->read(fd, start);
    } while (got == -EINTR);
    service.files->close(fd);
    const std::string_view text(start.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    if (text != "\r\n" && text != "\n") fail(Failure::path_file_access_error, where);
}

void require_missing(std::string_view name, Where where) {
    struct stat info {};
    if (service.files->lstat(std::string(name), info) != -ENOENT) fail(Failure::path_file_access_error, where);
}

}  // namespace ktrl
