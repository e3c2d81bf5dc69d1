/*
 * Turns a failure into the two things a report shows: its message, looked up by number, and a
 * short address hashed from the call site. The file name, line and column are mixed in that order
 * into one hash, which is folded to 16 bits and written as four hex digits.
 */
#include "core/failure.h"

#include <array>

namespace ktrl {

namespace {

struct MessageEntry {
    // Must equal the value of the Failure enumerator, since failure_message() matches on it.
    int number;
    std::string_view text;
};

// The numbers the services may raise, with the text the report shows.
constexpr std::array kMessages = {
    MessageEntry{5, "Illegal function call"},    MessageEntry{7, "Out of memory"},
    MessageEntry{14, "Out of string space"},     MessageEntry{25, "Device fault"},
    MessageEntry{52, "Bad file name or number"}, MessageEntry{55, "File already open"},
    MessageEntry{57, "Device I/O error"},        MessageEntry{61, "Disk full"},
    MessageEntry{62, "Input past end of file"},  MessageEntry{67, "Too many files"},
    MessageEntry{68, "Device unavailable"},      MessageEntry{70, "Permission denied"},
    MessageEntry{71, "Disk not ready"},          MessageEntry{72, "Disk-media error"},
    MessageEntry{75, "Path/File access error"},  MessageEntry{76, "Path not found"},
    MessageEntry{255, "Unprintable error"},
};

class Fnv1a {
public:
    void mix(std::uint32_t value) {
        hash_ ^= value;
        hash_ *= 16777619u;
    }
    void mix(std::string_view text) {
        // The cast keeps a char above 127 from being sign-extended into the upper bits where char
        // is signed.
        for (char c : text) mix(static_cast<unsigned char>(c));
    }
    // Folds the upper half into the lower, so both count; two call sites can still share a value.
    unsigned folded() const { return (hash_ ^ (hash_ >> 16)) & 0xFFFF; }

private:
    std::uint32_t hash_ = 2166136261u;
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_hex4(unsigned value, std::string& out) {
    // Goes from the highest digit down and keeps leading zeros: 0x0A3F gives "0A3F".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

}  // namespace

std::optional<std::string_view> failure_message(Failure failure) {
    const int number = static_cast<int>(failure);
    for (const MessageEntry& entry : kMessages)
        if (entry.number == number) return entry.text;
    return std::nullopt;
}

std::string location_of(Where where) {
    // The file's own name only: where the sources lay when it was built
    // must not change the address.
    std::string_view file = where.file_name();
    // "src/console/console.cpp" becomes "console.cpp"; a name without a slash is hashed as it is.
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    Fnv1a program;
    program.mix("KTRLCNFG");
    Fnv1a call_site;
    call_site.mix(file);
    call_site.mix(where.line());
    call_site.mix(where.column());
    std::string text;
    append_hex4(program.folded(), text);
    text += ':';
    append_hex4(call_site.folded(), text);
    return text;
}

}  // namespace ktrl
