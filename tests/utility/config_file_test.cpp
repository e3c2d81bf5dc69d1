#include "utility/config_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "linux/linux_file_system.h"
#include "linux/linux_own_process.h"
#include "support/scratch_dir.h"
#include "system/text_file.h"

namespace ktrl {
namespace {

using testing::ScratchDir;

// Splits at CR LF and keeps empty lines, so "a\r\n\r\n" gives "a" and "". Text after the last line
// end fails the test and is left out of the result.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "nothing follows the last line end";
    return lines;
}

class ConfigFile : public ::testing::Test {
protected:
    ScratchDir dir_;

private:
    LinuxFileSystem files_;
    LinuxOwnProcess own_process_;
    TextFileService service_{files_, own_process_};
    Installed installed_ = install_file_service(service_);
};

TEST_F(ConfigFile, EmptyAnswersGiveThe876ByteFile) {
    write_config_file(ScannerSettings{});
    const std::string text = ScratchDir::read("KATREL.CFG");
    EXPECT_EQ(text.size(), 876u);
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 32u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "");
    EXPECT_EQ(lines[8], "|" + std::string(64, '-'));
    EXPECT_EQ(lines[31], lines[8]);
    EXPECT_EQ(lines[15], "|  ");
    EXPECT_EQ(lines[19], "| ");
    EXPECT_EQ(lines[27], "| Line (8) -=- Version Of KAPost being ran.  (This feature ONLY!");
    for (std::size_t i = 8; i < 32; ++i) EXPECT_EQ(lines[i][0], '|');
    // Lengths count the leading bar but not the line end. They add up to 812, and with 32 line
    // ends of 2 bytes make the 876 above.
    const std::size_t lengths[] = {65, 1,  44, 1,  50, 1,  23, 3,  54, 1,  47, 2,
                                   64, 59, 1,  65, 32, 64, 1,  64, 64, 40, 1,  65};
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(lines[8 + i].size(), lengths[i]) << "line " << 9 + i;
}

TEST_F(ConfigFile, AnswersByPositionAsTyped) {
    ScratchDir::write("KATREL.CFG", std::string(5000, 'o'));  // an older, longer file
    const ScannerSettings settings{"1", "2", "3", "4", "5", "6", "7", "8"};
    write_config_file(settings);
    const std::string text = ScratchDir::read("KATREL.CFG");
    // Eight answers of one character add 8 to 876, which also shows that nothing of the 5000 older
    // bytes remains.
    EXPECT_EQ(text.size(), 884u);
    const auto lines = lines_of(text);
    // The board name is line 3 and the output display line 4.
    EXPECT_EQ((std::vector<std::string>(lines.begin(), lines.begin() + 8)),
              (std::vector<std::string>{"1", "2", "4", "3", "5", "6", "7", "8"}));

    // Bars, dashes and quotes also occur in answers and must come through unescaped.
    write_config_file(ScannerSettings{"a|b", "-=-", "\"q\"", "yes", "", "yes", "", "V1.2"});
    const auto again = lines_of(ScratchDir::read("KATREL.CFG"));
    EXPECT_EQ(again[0], "a|b");
    EXPECT_EQ(again[1], "-=-");
    EXPECT_EQ(again[3], "\"q\"");
    EXPECT_EQ(again[7], "V1.2");
}

}  // namespace
}  // namespace ktrl
