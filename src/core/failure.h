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

// The call site a failure is reported for.
using Where = std::source_location;

// "XXXX:XXXX": the first group is the program's and the same for every
// failure; the second names the call site. Both depend only on the place in
// the program, so one fault gives one address in every run and every build.
std::string location_of(Where where);

}  // namespace ktrl
