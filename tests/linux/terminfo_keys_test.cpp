// Every terminfo entry on this machine that the program draws on: each of
// its key strings reads as the key the key table makes of it, whatever byte
// it begins with (ESC, an 8-bit CSI, the NUL of DOS keys), with nothing of
// it left over.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/key_decoder.h"
#include "linux/terminfo.h"
#include "support/fake_environment.h"

namespace ktrl {
namespace {

std::set<std::string> installed_entries() {
    std::set<std::string> names;
    for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        std::error_code error;
        for (const auto& letter : std::filesystem::directory_iterator(root, error)) {
            if (!letter.is_directory()) continue;
            for (const auto& entry : std::filesystem::directory_iterator(letter.path(), error))
                names.insert(entry.path().filename().string());
        }
    }
    return names;
}

TEST(EntryKeys, EveryDrawnEntrysKeyStringsAreTheirKeys) {
    const std::set<std::string> names = installed_entries();
    if (names.empty()) GTEST_SKIP() << "no terminfo entries found";
    int checked = 0;
    for (const std::string& name : names) {
        testing::FakeEnvironment environment{{"TERM", name}};
        const TerminalDescription description = describe_terminal(-1, environment);
        if (!description.refusal.empty()) continue;
        ++checked;
        const std::vector<std::pair<std::string, Key>> key_strings = terminal_key_strings();
        KeyDecoder decoder;
        for (const auto& [bytes, key] : key_strings) decoder.add_key_string(bytes, key);
        for (const auto& [bytes, key] : key_strings) {
            // Two keys the entry gives one string can only be one of them.
            int sharing = 0;
            for (const auto& other : key_strings) sharing += other.first == bytes ? 1 : 0;
            if (sharing > 1) continue;
            decoder.clear();
            decoder.push(bytes);
            auto got = decoder.next();
            if (!got) got = decoder.expire();
            ASSERT_TRUE(got.has_value()) << name << " " << ::testing::PrintToString(bytes);
            EXPECT_EQ(got->name, key.name) << name << " " << ::testing::PrintToString(bytes);
            EXPECT_FALSE(decoder.waiting_for_more()) << name << " " << ::testing::PrintToString(bytes);
        }
    }
    std::cout << checked << " entries drawn and their keys checked\n";
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace ktrl
