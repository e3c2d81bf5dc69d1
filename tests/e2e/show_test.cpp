// ktrlcnfg --show: the settings of the KATREL.CFG in the current directory,
// each beside its question in the order they are asked, in the locale's
// characters, and nothing changed; no file, or one not laid out as the
// program writes it, gets one line on standard error and the status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/harness.h"

namespace ktrl::testing {
namespace {

constexpr std::string_view kQuestionsAsked[] = {
    "Enter Path and Filename to KAPost Log File: ",
    "Enter Path and Filename to Areas.Bbs File : ",
    "Enter Path and Filename to Output Display : ",
    "Enter Bulletin Board Name As Wanted     : ",
    "Enter Your Primary Mail Network Address : ",
    "Display Stats To Screen [1] Yes / [0] No: ",
    "Keep Log Info in Data File / Del KAPOST.LOG [1] Yes / 0 [No: ",
    "What Ver. Of KAPost are you running (ie. 1.0, 1.1, or 1.2) : ",
};

struct ShowResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The program run with --show in `dir`, its output kept outside it.
ShowResult show(const WorkDir& dir, const std::string& locale) {
    WorkDir out;
    const std::string command = "cd " + dir.path() + " && env -i PATH=/usr/bin:/bin LANG=" + locale + " " +
                                KTRLCNFG_BINARY + " --show > " + out.path() + "/out 2> " + out.path() + "/err";
    const int status = std::system(command.c_str());
    const Files files = out.files();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, files.at("out"), files.at("err")};
}

std::string listing(const std::vector<std::string>& answers) {
    std::string text;
    for (std::size_t i = 0; i < answers.size(); ++i) text += std::string(kQuestionsAsked[i]) + answers[i] + "\n";
    return text;
}

// The eight answers typed on a pipe, as code page 437 bytes: the file that
// a configuration run writes.
void configure(const WorkDir& dir, const std::vector<std::string>& typed) {
    std::string input = "C\r";
    for (const std::string& answer : typed) input += answer + "\r";
    ASSERT_EQ(run_redirected(dir, input).status, 0);
}

const std::vector<std::string> kTyped = {"C:\\KAPOST\\KAPOST.LOG",
                                         "/bbs/areas.bbs",
                                         "/bbs/katrel.ans",
                                         "Caf\x82 \"|\" -=- Board",  // é in code page 437
                                         "1:234/567",
                                         "1",
                                         "0",
                                         "1.1"};

TEST(Show, PrintsEachSettingBesideItsQuestionAndChangesNothing) {
    WorkDir dir;
    configure(dir, kTyped);
    const Files before = dir.files();
    struct stat written {};
    ASSERT_EQ(stat((dir.path() + "/KATREL.CFG").c_str(), &written), 0);
    std::vector<std::string> shown = kTyped;
    shown[3] = "Caf\xC3\xA9 \"|\" -=- Board";
    const ShowResult utf8 = show(dir, "C.UTF-8");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.out, listing(shown));
    EXPECT_EQ(utf8.err, "");
    shown[3] = "Caf? \"|\" -=- Board";  // ASCII has no é
    EXPECT_EQ(show(dir, "C").out, listing(shown));
    EXPECT_EQ(dir.files(), before);
    struct stat after {};
    ASSERT_EQ(stat((dir.path() + "/KATREL.CFG").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, written.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, written.st_mtim.tv_nsec);
}

TEST(Show, EmptyAnswersAreShownEmpty) {
    WorkDir dir;
    configure(dir, std::vector<std::string>(8));
    EXPECT_EQ(show(dir, "C.UTF-8").out, listing(std::vector<std::string>(8)));
}

struct Unreadable {
    const char* what;
    std::string contents;  // "<dir>" for a directory
    std::string_view error;
};

class ShowRefuses : public ::testing::TestWithParam<Unreadable> {};

TEST_P(ShowRefuses, WithOneLineAndStatusOne) {
    const Unreadable& c = GetParam();
    WorkDir dir;
    if (c.contents == "<dir>") {
        mkdir((dir.path() + "/KATREL.CFG").c_str(), 0755);
    } else if (c.contents == "<fifo>") {
        mkfifo((dir.path() + "/KATREL.CFG").c_str(), 0644);
    } else if (c.contents != "<none>") {
        dir.write("KATREL.CFG", c.contents);
    }
    const bool fifo = c.contents == "<fifo>";  // which reading the listing would wait on
    const Files before = fifo ? Files{} : dir.files();
    const ShowResult result = show(dir, "C.UTF-8");
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, "ktrlcnfg: KATREL.CFG: " + std::string(c.error) + "\n") << c.what;
    if (!fifo) {
        EXPECT_EQ(dir.files(), before) << c.what;
    }
}

std::string eight_lines_then(std::string_view rest, std::string_view line_end = "\r\n") {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += 'x';
        text += line_end;
    }
    text += rest;
    return text;
}

constexpr std::string_view kNotTheFormat = "not a settings file as this program writes it";
const std::string kRule = "|" + std::string(64, '-');

INSTANTIATE_TEST_SUITE_P(
    Show, ShowRefuses,
    ::testing::Values(Unreadable{"no file", "<none>", "No such file or directory"},
                      Unreadable{"a directory", "<dir>", "Is a directory"},
                      Unreadable{"a FIFO, not waited on", "<fifo>", "not a regular file"},
                      Unreadable{"an empty file", "", kNotTheFormat},
                      Unreadable{"line feeds alone", eight_lines_then(kRule + "\n", "\n"), kNotTheFormat},
                      Unreadable{"eight lines only", eight_lines_then(""), kNotTheFormat},
                      Unreadable{"no rule on line 9", eight_lines_then("| Line (1)\r\n"), kNotTheFormat},
                      Unreadable{"a last line without its end", eight_lines_then(kRule), kNotTheFormat},
                      Unreadable{"text far too long",
                                 eight_lines_then(kRule + "\r\n" + std::string(20000, 'x') + "\r\n"), kNotTheFormat}));

}  // namespace
}  // namespace ktrl::testing
