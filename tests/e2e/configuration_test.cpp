#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/harness.h"
#include "support/texts.h"

namespace ktrl::testing {
namespace {

// The third answer has 69 characters. Starting in column 49, it fills row 7 to column 80 and runs
// on into row 8, which the closing-screen check relies on.
const std::vector<std::string> kAnswers = {"C:\\KAPOST\\KAPOST.LOG",
                                           "C:\\BBS\\AREAS.BBS",
                                           R"(C:\BBS\DISPLAY\KATREL.ANS is a long name that runs past seventy-three)",
                                           "The Sysop's Board",
                                           "1:234/567",
                                           "yes",
                                           "0",
                                           "V1.2"};

// Builds the whole file: eight answer lines, then the fixed legend, with CR LF after every line.
// The answers come in the order asked, not in file order.
std::string expected_file(const std::vector<std::string>& answers) {
    std::string text;
    const int order[] = {0, 1, 3, 2, 4, 5, 6, 7};
    for (int i : order) text += answers[static_cast<std::size_t>(i)] + "\r\n";
    const char* block[] = {"|----------------------------------------------------------------",
                           "|",
                           "| Line (1) -=- Path and Filename to Log File",
                           "|",
                           "| Line (2) -=- Path and Filename to Areas.Bbs File",
                           "|",
                           "| Line (3) -=- Bbs Name",
                           "|  ",
                           "| Line (4) -=- Path and Filename to your output screen",
                           "|",
                           "| Line (5) -=- Your primary node number address",
                           "| ",
                           "| Line (6) -=- 0 - Don't show stats to screen & Writes to Output",
                           "|              1 - Shows Stats to screen & Writes to Output",
                           "|",
                           "| Line (7) -=- 0 - Doesn't delete KAPOST.LOG and doesn't write to",
                           "|                   a data file.",
                           "|              1 - Deletes KAPOST.LOG and Writes to a data File.",
                           "|",
                           "| Line (8) -=- Version Of KAPost being ran.  (This feature ONLY!",
                           "|              used in KATrel v1.00 and v1.10.) [Don't Use a V!]",
                           "|              (i.e.: 1.0 or 1.1 or 1.2)",
                           "|",
                           "|----------------------------------------------------------------"};
    for (const char* line : block) text += std::string(line) + "\r\n";
    return text;
}

// Ends each answer with the carriage return of the Enter key; the menu's own answer has to be put
// in front by the caller.
std::string join_answers(const std::vector<std::string>& answers) {
    std::string input;
    for (const std::string& answer : answers) input += answer + "\r";
    return input;
}

// Columns count from 1, string positions from 0. Text that would run past the end of the row does
// not match, because compare then sees a shorter piece.
bool shows(const Emulator& screen, int row, int column, std::string_view text) {
    return screen.row_text(row).compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0;
}

TEST(Configuration, EightQuestionsAtTheirRowsThenTheClosingScreen) {
    WorkDir dir;
    // Longer than the new file, so any old bytes left after the new text would fail the comparison
    // at the end.
    dir.write("KATREL.CFG", std::string(3000, 'o'));
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("C\r");
    for (std::size_t i = 0; i < 8; ++i) {
        const Question& q = kQuestions[i];
        ASSERT_TRUE(run.wait_for_text(q.row, 5, q.prompt)) << i;
        EXPECT_EQ(run.screen().cell(q.row, 5).foreground, 11);
        // The first prompt covers columns 5 to 48, so a leftover of the menu could show only to
        // the right of it, here checked up to column 73.
        if (i == 0) {
            EXPECT_TRUE(shows(run.screen(), 5, 49, std::string(25, ' ')));  // the menu line is blanked
        }
        run.send(kAnswers[i] + "\r");
    }
    EXPECT_EQ(run.wait_exit(), 0);
    const Emulator& screen = run.screen();
    EXPECT_TRUE(shows(screen, 5, 1, std::string(32, ' ') + "Config Written..."));
    EXPECT_TRUE(shows(screen, 7, 1, std::string(27, ' ') + "Exiting KaTrel Config v1.1"));
    EXPECT_TRUE(shows(screen, 2, 34, "KaTrel v1.10"));
    // The third answer ran past column 73 on row 7: its end is still there.
    const std::string& long_answer = kAnswers[2];
    // The prompt takes 44 characters from column 5, so the answer starts in column 49 and its
    // index 25 stands in column 74. Seven characters from there reach column 80.
    EXPECT_EQ(screen.row_text(7).substr(73), long_answer.substr(74 - 49, 7));
    for (int row = 14; row <= 16; ++row) EXPECT_EQ(screen.row_text(row), std::string(80, ' '));
    // The exit message stands on row 7 and its line end moves the cursor one row down.
    EXPECT_EQ(screen.cursor_row(), 8);
    EXPECT_TRUE(run.terminal_settings_unchanged());
    const Files files = dir.files();
    // Fatal, and an exact count: a temporary file left beside the configuration would show up
    // here.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("KATREL.CFG"), expected_file(kAnswers));
}

// Answers that run on to the next row on every question, one that fills its
// row exactly, and a last one that wraps: the closing screen blanks columns
// 1 to 73 of rows 5 to 13 and rows 14 to 16 whole, whatever stood there.
TEST(Configuration, TheClosingScreenBlanksOverLongAnswers) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("C\r");
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < 8; ++i) {
        const Question& q = kQuestions[i];
        ASSERT_TRUE(run.wait_for_text(q.row, 5, q.prompt)) << i;
        // Question 4's answer ends exactly in column 80; the others run on.
        const std::size_t length = i == 3 ? 80 - 4 - q.prompt.size() : 60;
        // One letter per question, A to H, so that whatever stays on the screen tells which answer
        // it came from.
        answers.emplace_back(length, static_cast<char>('A' + i));
        run.send(answers.back() + "\r");
    }
    EXPECT_EQ(run.wait_exit(), 0);
    const Emulator& screen = run.screen();
    for (int row = 5; row <= 13; ++row) {
        std::string expected(73, ' ');
        // Both replacements are as long as the text they put in, which keeps the expected row at
        // 73 characters.
        if (row == 5) expected.replace(32, 17, "Config Written...");
        if (row == 7) expected.replace(27, 26, "Exiting KaTrel Config v1.1");
        EXPECT_EQ(screen.row_text(row).substr(0, 73), expected) << row;
    }
    for (int row = 14; row <= 16; ++row) EXPECT_EQ(screen.row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(screen.row_text(17)[0], ' ');
    // Past column 73 the answers' ends stay: the first one's on row 5, the
    // seventh's on row 13.
    EXPECT_EQ(screen.row_text(5).substr(73), std::string(7, 'A'));
    // The seventh prompt has 61 characters, so its answer starts in column 66 and covers columns
    // 74 to 80.
    EXPECT_EQ(screen.row_text(13).substr(73), std::string(7, 'G'));
    EXPECT_EQ(dir.files().at("KATREL.CFG"), expected_file(answers));
    EXPECT_TRUE(run.terminal_settings_unchanged());
}

TEST(Configuration, RedirectedRunWritesTheSameFile) {
    WorkDir dir;
    // An x at the menu leads to the questions just as C does.
    std::string input = "x\r";
    for (const std::string& answer : kAnswers) input += answer + "\r";
    const RedirectedResult result = run_redirected(dir, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files().at("KATREL.CFG"), expected_file(kAnswers));
    EXPECT_NE(result.output.find("Config Written...\r\n"), std::string::npos);
    // The message has 26 characters, and CR LF makes 28: nothing may follow it.
    EXPECT_EQ(result.output.substr(result.output.size() - 28), "Exiting KaTrel Config v1.1\r\n");
}

TEST(Configuration, EightEmptyAnswers) {
    WorkDir dir;
    // Nine returns: an empty answer to the menu, which also starts the questions, and eight empty
    // answers.
    const RedirectedResult result = run_redirected(dir, "\r\r\r\r\r\r\r\r\r");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files().at("KATREL.CFG"), expected_file(std::vector<std::string>(8)));
    // Eight bare line ends make 16 bytes; the 24 legend lines add 812 characters and 48 bytes of
    // line ends.
    EXPECT_EQ(dir.files().at("KATREL.CFG").size(), 876u);
}

TEST(Configuration, InputRunningOutLeavesTheOldFile) {
    WorkDir dir;
    dir.write("KATREL.CFG", "old\r\n");
    // The input ends at the third question, so the old file must not be touched before all the
    // answers are in.
    const RedirectedResult result = run_redirected(dir, "c\ra\rb\r");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Input past end of file in module KTRLCNFG at address "), std::string::npos);
    EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", "old\r\n"}}));
}

TEST(Configuration, ADirectoryOfThatNameIsAnAccessErrorWithTheKeyWait) {
    WorkDir dir;
    mkdir((dir.path() + "/KATREL.CFG").c_str(), 0755);
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    // Sent in one go without waiting for the prompts: c with its return, then eight empty answers.
    run.send("c\r\r\r\r\r\r\r\r\r");
    ASSERT_TRUE(run.wait_for_text(19, 1, kKeyWait));
    const Emulator& screen = run.screen();
    // The cursor stood at column 1 of row 16 after the last answer.
    EXPECT_EQ(screen.row_text(16), std::string(80, ' '));
    EXPECT_TRUE(shows(screen, 17, 1, "Path/File access error in module KTRLCNFG at address "));
    // The report's fixed text takes 53 characters and four more come before the colon. Their value
    // is not checked, only their width.
    EXPECT_EQ(screen.row_text(17)[57], ':');
    EXPECT_EQ(screen.row_text(18), std::string(80, ' '));
    EXPECT_EQ(run.press_until_exit("k"), 0);
    // The key wait stood on row 19; after the key the cursor is at the start of the next row,
    // ready for the shell.
    EXPECT_EQ(run.screen().cursor_row(), 20);
    EXPECT_EQ(run.screen().cursor_column(), 1);
    EXPECT_TRUE(run.terminal_settings_unchanged());
    EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", "<dir>"}}));
}

// A copy of the program where the unprivileged user may run it, wherever the build is.
struct UnprivilegedProgram {
    // Another user needs search permission on the directory to reach the copy in it, hence the
    // mode is set here.
    UnprivilegedProgram() {
        chmod(tools.path().c_str(), 0755);
        options.binary = tools.path() + "/ktrlcnfg";
        std::filesystem::copy_file(KTRLCNFG_BINARY, options.binary);
        options.unprivileged = true;
    }
    WorkDir tools;
    RunOptions options;
};

// Read-only as the PC's attribute is: for everyone, root included.
TEST(Configuration, AReadOnlyFileIsRefusedAndKept) {
    for (const bool unprivileged_user : {true, false}) {
        WorkDir dir;
        dir.write("KATREL.CFG", "kept\r\n");
        chmod((dir.path() + "/KATREL.CFG").c_str(), 0444);
        chmod(dir.path().c_str(), 0777);
        UnprivilegedProgram unprivileged;
        RunOptions options = unprivileged.options;
        options.unprivileged = unprivileged_user;
        const RedirectedResult result = run_redirected(dir, "c\r\r\r\r\r\r\r\r\r", options);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.output.find("\r\nPath/File access error in module KTRLCNFG at address "), std::string::npos)
            << unprivileged_user;
        EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", "kept\r\n"}})) << unprivileged_user;
    }
}

// The sysop may write KATREL.CFG but not the directory it lies in: no
// temporary file can be made beside it, so it is written in place.
TEST(Configuration, AWritableFileInADirectoryThatIsNotIsWrittenInPlace) {
    WorkDir dir;
    dir.write("KATREL.CFG", "old\r\n");
    // The reverse of the test before: the file is open to everyone, its directory only to the
    // owner.
    chmod((dir.path() + "/KATREL.CFG").c_str(), 0666);
    chmod(dir.path().c_str(), 0755);
    UnprivilegedProgram unprivileged;
    const RedirectedResult result = run_redirected(dir, "c\r" + join_answers(kAnswers), unprivileged.options);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("Config Written..."), std::string::npos) << result.output;
    EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", expected_file(kAnswers)}}));
}

TEST(Reset, RemovesBothFilesAndCreatesAnEmptyDataFile) {
    WorkDir dir;
    dir.write("KATREL.DAT", "statistics");
    dir.write("KATREL.BAK", "backup");
    dir.write("KATREL.CFG", "config\r\n");
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("R\r");
    EXPECT_EQ(run.wait_exit(), 0);
    // Twelve blanks from column 5 put the message in column 17, and the blanks on both sides
    // overwrite the menu line.
    EXPECT_TRUE(shows(run.screen(), 5, 5, "            Statistics Have Been Reset.  Exiting Program...         "));
    EXPECT_EQ(run.screen().cell(5, 17).foreground, 11);
    EXPECT_TRUE(run.terminal_settings_unchanged());
    // The empty data file is not zero bytes long: it holds the one line end that ECHO. writes. The
    // configuration stays as it was.
    EXPECT_EQ(dir.files(), (Files{{"KATREL.CFG", "config\r\n"}, {"KATREL.DAT", "\r\n"}}));
}

TEST(Reset, WithNeitherFileStillEndsNormally) {
    WorkDir dir;
    PtyRun run(dir);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(shows(run.screen(), 6, 1, "File not found"));
    EXPECT_TRUE(shows(run.screen(), 7, 1, "File not found"));
    EXPECT_TRUE(shows(run.screen(), 5, 17, "Statistics Have Been Reset."));
    // The last output left the cursor on row 6, over the first of the two
    // lines: the shell's prompt begins on the clean row below them.
    EXPECT_EQ(run.screen().cursor_row(), 8);
    EXPECT_EQ(run.screen().cursor_column(), 1);
    EXPECT_EQ(run.screen().row_text(8), std::string(80, ' '));
    EXPECT_EQ(dir.files(), (Files{{"KATREL.DAT", "\r\n"}}));
}

TEST(Reset, HandsTheLinesToTheInterpreterThatComspecNames) {
    WorkDir tools;
    // The script logs each argument in its own brackets, so a command line split into words would
    // be noticed. It then carries the lines out, because the reset is judged by the files.
    const std::string script = tools.write_file(
        "interpreter",
        "#!/bin/sh\nprintf '[%s]' \"$@\" >> calls.log\necho >> calls.log\n" + std::string(kResetLinesCarriedOut), 0755);
    WorkDir dir;
    RunOptions options;
    options.env = {"COMSPEC=" + script};
    PtyRun run(dir, options);
    ASSERT_TRUE(run.wait_for_text(5, 5, kMenu));
    run.send("r\r");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.terminal_settings_unchanged());
    EXPECT_EQ(dir.files().at("calls.log"), "[/C][DEL KATREL.DAT]\n[/C][DEL KATREL.BAK]\n[/C][ECHO. > KATREL.DAT]\n");
    EXPECT_TRUE(shows(run.screen(), 5, 17, "Statistics Have Been Reset."));
}

// Whatever the interpreter's exit status, the files tell whether the reset
// was done; the screen stays as the reset drew it, and the report follows.
struct UndoneReset {
    std::string comspec;
};

class ResetNotDone : public ::testing::TestWithParam<UndoneReset> {};

TEST_P(ResetNotDone, EndsWithTheAccessErrorAndKeepsTheFiles) {
    WorkDir dir;
    dir.write("KATREL.DAT", "statistics");
    dir.write("KATREL.BAK", "backup");
    UnprivilegedProgram unprivileged;
    RunOptions& options = unprivileged.options;
    options.env = {"COMSPEC=" + GetParam().comspec};
    chmod(dir.path().c_str(), 0777);
    const RedirectedResult result = run_redirected(dir, "r\r", options);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result.status, 0);
    const auto message = result.output.find("Statistics Have Been Reset.");
    const auto report = result.output.find("\r\nPath/File access error in module KTRLCNFG at address ");
    EXPECT_NE(message, std::string::npos) << result.output;
    EXPECT_NE(report, std::string::npos) << result.output;
    EXPECT_LT(message, report);
    EXPECT_EQ(dir.files(), (Files{{"KATREL.BAK", "backup"}, {"KATREL.DAT", "statistics"}}));
}

INSTANTIATE_TEST_SUITE_P(Interpreters, ResetNotDone,
                         ::testing::Values(UndoneReset{"/bin/false"}, UndoneReset{"/bin/sh"}));

// With the built-in interpreter, a reset that the directory would not let
// finish is refused before anything is changed: a directory the user may
// not write (with a data file the user may), and a directory in place of
// the backup.
TEST(Reset, ADirectoryThatWouldRefuseItChangesNothing) {
    for (const bool read_only_directory : {true, false}) {
        WorkDir dir;
        const std::string data = dir.write_file("KATREL.DAT", "statistics", 0666);
        if (read_only_directory) {
            dir.write("KATREL.BAK", "backup");
        } else {
            std::filesystem::create_directory(dir.path() + "/KATREL.BAK");
        }
        chmod(dir.path().c_str(), read_only_directory ? 0555 : 0777);
        UnprivilegedProgram unprivileged;
        const RedirectedResult result = run_redirected(dir, "r\r", unprivileged.options);
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.output.find("\r\nPath/File access error in module KTRLCNFG at address "), std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("Statistics Have Been Reset."), std::string::npos) << result.output;
        const Files kept = read_only_directory ? Files{{"KATREL.BAK", "backup"}, {"KATREL.DAT", "statistics"}}
                                               : Files{{"KATREL.BAK", "<dir>"}, {"KATREL.DAT", "statistics"}};
        EXPECT_EQ(dir.files(), kept) << read_only_directory;
    }
}

// Two runs in one directory take their turns, but a run that waits for a
// key after its report has ended its file work: another run there goes on.
TEST(Reset, ARunAtItsKeyWaitLetsAnotherRunWrite) {
    WorkDir dir;
    RunOptions failing;
    failing.env = {"COMSPEC=/bin/false"};  // the reset is not done: a report and the key wait
    PtyRun first(dir, failing);
    ASSERT_TRUE(first.wait_for_text(5, 5, kMenu));
    first.send("r\r");
    ASSERT_TRUE(first.wait_until([&first] { return first.output().find(kKeyWait) != std::string::npos; }));
    PtyRun second(dir);
    ASSERT_TRUE(second.wait_for_text(5, 5, kMenu));
    second.send("c\r" + join_answers(kAnswers));
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(dir.files().at("KATREL.CFG"), expected_file(kAnswers));
    EXPECT_EQ(first.press_until_exit("x"), 0);
}

// Run with sudo in the board account's directory, the new data file is the
// board account's again, with its old mode.
TEST(ResetAsRoot, TheNewDataFileKeepsTheOldOnesOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    WorkDir dir;
    const std::string data = dir.write_file("KATREL.DAT", "statistics", 0640);
    ASSERT_EQ(chown(data.c_str(), 4321, 4322), 0);
    const RedirectedResult result = run_redirected(dir, "r\r");
    EXPECT_EQ(result.output.find(" in module KTRLCNFG at address "), std::string::npos) << result.output;
    struct stat info {};
    ASSERT_EQ(stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.files(), (Files{{"KATREL.DAT", "\r\n"}}));
}

// A COMSPEC without a slash is looked up on PATH, never in the current
// directory, where anyone who may upload a file could plant one of its name.
TEST(Reset, ABareComspecIsLookedUpOnPathNotInTheDirectory) {
    WorkDir tools;
    tools.write_file("boardshell", "#!/bin/sh\n" + std::string(kResetLinesCarriedOut), 0755);
    // An empty PATH entry means the current directory, just as a dot does. The three paths have it
    // as a leading empty entry, as a dot, and as an empty entry after the right directory.
    for (const std::string& path :
         {":" + tools.path() + ":/usr/bin:/bin", ".:" + tools.path() + ":/usr/bin:/bin", tools.path() + "::/bin"}) {
        WorkDir dir;
        dir.write_file("boardshell", "#!/bin/sh\ntouch PLANTED\n", 0755);
        dir.write("KATREL.BAK", "backup");
        RunOptions options;
        options.env = {"COMSPEC=boardshell", "PATH=" + path};
        const RedirectedResult result = run_redirected(dir, "r\r", options);
        EXPECT_EQ(result.output.find(" in module KTRLCNFG at address "), std::string::npos) << result.output;
        EXPECT_EQ(dir.files().count("PLANTED"), 0u) << path;
        // The backup being gone proves that the interpreter from the tools directory did run; the
        // missing PLANTED alone would also fit a run that started nothing.
        EXPECT_EQ(dir.files().count("KATREL.BAK"), 0u) << path;
    }
}

TEST(Reset, ABareComspecFoundNowhereOnPathIsAnIllegalFunctionCall) {
    WorkDir dir;
    dir.write_file("command.com", "#!/bin/sh\ntouch PLANTED\n", 0755);
    RunOptions options;
    // The one entry that could lead to the file is the dot, which must not count, so the lookup
    // finds nothing.
    options.env = {"COMSPEC=command.com", "PATH=/nonexistent:."};
    const RedirectedResult result = run_redirected(dir, "r\r", options);
    EXPECT_NE(result.output.find("\r\nIllegal function call in module KTRLCNFG at address "), std::string::npos);
    EXPECT_EQ(dir.files().count("PLANTED"), 0u);
}

TEST(Reset, AComspecThatCannotStartIsAnIllegalFunctionCall) {
    WorkDir dir;
    RunOptions options;
    // With a slash the name is a path of its own. An interpreter that cannot start gives this
    // error, while one that starts and leaves the files alone gives the access error.
    options.env = {"COMSPEC=/nonexistent/COMMAND.COM"};
    const RedirectedResult result = run_redirected(dir, "r\r", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("\r\nIllegal function call in module KTRLCNFG at address "), std::string::npos);
    // No data file either: the reset stops before it creates one.
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace ktrl::testing
