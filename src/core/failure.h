// The failure numbers, each naming what a service failed at, with the
// messages the failure report shows for them, and the place in the program
// that a report names.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace ktrl {

enum class Failure : std::uint8_t {
    illegal_function_call = 5,
    out_of_memory = 7,
    out_of_string_space = 14,
    device_fault = 25,
    bad_file_name_or_number = 52,
    file_already_open = 55,
    device_io_error = 57,
    disk_full = 61,
    input_past_end_of_file = 62,
    too_many_files = 67,
    device_unavailable = 68,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    path_file_access_error = 75,
    path_not_found = 76,
    unprintable_error = 255,
};

// The message of a failure number, or nothing when the table has no text for it.
std::optional<std::string_view> failure_message(Failure failure);

// The call site a failure is reported for: as a default argument,
// Where::current() names the caller's place. The clang of this toolchain
// (the fuzzers, clang-tidy) cannot read libstdc++'s std::source_location, so
// it gets the same from its builtins.
#if defined(__clang__)
class Where {
public:
    static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                   unsigned column = __builtin_COLUMN()) noexcept {
        return {file, line, column};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return column_; }

private:
    constexpr Where(const char* file, unsigned line, unsigned column) noexcept
        : file_(file), line_(line), column_(column) {}
    const char* file_;
    unsigned line_;
    unsigned column_;
};
#else
using Where = std::source_location;
#endif

// "XXXX:XXXX": the first group is the program's and the same for every
// failure; the second names the call site. Both depend only on the place in
// the program, so one fault gives one address in every run and every build.
std::string location_of(Where where);

}  // namespace ktrl
