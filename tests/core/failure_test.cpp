/*
 * Checks the two texts that describe a failure: a message looked up by number, and a location made
 * from a call site. The message table has gaps, and a number in a gap must give no text; the
 * location must have a fixed form and change with the call site alone.
 */
#include "core/failure.h"

#include <gtest/gtest.h>

#include <regex>

namespace ktrl {
namespace {

TEST(FailureMessage, TableEntries) {
    const struct {
        int number;
        const char* text;
    } cases[] = {{5, "Illegal function call"},    {7, "Out of memory"},
                 {14, "Out of string space"},     {25, "Device fault"},
                 {52, "Bad file name or number"}, {55, "File already open"},
                 {57, "Device I/O error"},        {61, "Disk full"},
                 {62, "Input past end of file"},  {67, "Too many files"},
                 {68, "Device unavailable"},      {70, "Permission denied"},
                 {71, "Disk not ready"},          {72, "Disk-media error"},
                 {75, "Path/File access error"},  {76, "Path not found"},
                 {255, "Unprintable error"}};
    for (const auto& c : cases) {
        const auto message = failure_message(static_cast<Failure>(c.number));
        ASSERT_TRUE(message.has_value()) << c.number;
        EXPECT_EQ(*message, c.text);
    }
    // These lie below, between and above the listed numbers; the answer is an empty optional, not
    // the text of 255.
    for (int number : {0, 1, 2, 8, 62 + 100, 254})
        EXPECT_FALSE(failure_message(static_cast<Failure>(number)).has_value()) << number;
}

// As a default argument, Where::current() is evaluated for the caller, so two calls of here() are
// two call sites.
std::string here(Where where = Where::current()) { return location_of(where); }

// The same call site gives the same address in every run and every build.
TEST(Location, DependsOnlyOnTheCallSite) {
    EXPECT_EQ(location_of(Where::current()), location_of(Where::current()));
    EXPECT_EQ(here().substr(0, 4), "C2EC");  // the program's own group, fixed
}

TEST(Location, FormatSegmentAndCallSite) {
    const std::string a = here();
    const std::string b = here();
    const std::regex format("[0-9A-F]{4}:[0-9A-F]{4}");
    EXPECT_TRUE(std::regex_match(a, format)) << a;
    EXPECT_EQ(a.substr(0, 4), b.substr(0, 4));
    EXPECT_NE(a.substr(5), b.substr(5));
    // The static keeps the address of the first pass, so the second pass is the real comparison.
    for (int i = 0; i < 2; ++i) {
        const std::string again = here();  // one call site, asked twice
        static std::string first = again;
        EXPECT_EQ(again, first);
    }
}

}  // namespace
}  // namespace ktrl
