#include "linux/linux_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ktrl {
namespace {

// A variable is found by its whole name, and an empty value is still set,
// as getenv() answers; the names are the test's own.
TEST(LinuxEnvironment, AVariableIsFoundByItsWholeName) {
    setenv("KTRL_TEST_NAME", "value=with=signs", 1);
    setenv("KTRL_TEST_EMPTY", "", 1);
    unsetenv("KTRL_TEST");
    LinuxEnvironment environment;
    EXPECT_EQ(environment.value("KTRL_TEST_NAME"), "value=with=signs");
    EXPECT_EQ(environment.value("KTRL_TEST_EMPTY"), "");
    EXPECT_EQ(environment.value("KTRL_TEST"), std::nullopt);  // a prefix of a name is not that name
    EXPECT_EQ(environment.value("KTRL_TEST_NAME="), std::nullopt);
    EXPECT_EQ(environment.value(""), std::nullopt);
    EXPECT_EQ(environment.value(std::string_view("KTRL_TEST_NAME\0", 15)), std::nullopt);  // no name holds a NUL
    unsetenv("KTRL_TEST_NAME");
    unsetenv("KTRL_TEST_EMPTY");
    EXPECT_EQ(environment.value("KTRL_TEST_NAME"), std::nullopt);
}

}  // namespace
}  // namespace ktrl
