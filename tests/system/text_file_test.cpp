#include "system/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/fake_file_system.h"
#include "support/scratch_dir.h"

namespace ktrl {
namespace {

using testing::Call;
using testing::FakeFileSystem;
using testing::ScratchDir;

constexpr const char* kName = "KATREL.CFG";
const std::string kOldContents = "the scanner's working configuration\r\n";

int failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileFailure& failure) {
        return static_cast<int>(failure.failure);
    }
    return 0;
}

// Writes `lines` lines of `width` characters.
void write_file(TextFileService& service, int lines, std::size_t width) {
    TextFile& file = service.open_output(kName);
    for (int i = 0; i < lines; ++i) service.write_line(file, std::string(width, 'x'));
    service.close(file);
}

// Nobody sees the temporary file's blocks: the whole text goes in one write,
// and it has its owner and mode before it is flushed and renamed.
TEST(TextFile, TheWholeTextInOneWriteAtTheClose) {
    ScratchDir dir;
    FakeFileSystem fs;
    TextFileService service(fs);
    TextFile& file = service.open_output(kName);
    for (int i = 0; i < 9; ++i) service.write_line(file, std::string(219, 'a'));  // 9 x 221 = 1989 bytes
    EXPECT_TRUE(fs.writes().empty());
    service.close(file);
    EXPECT_EQ(fs.writes(), (std::vector<std::size_t>{1989}));
    // Then the directory, so that the rename reaches the disk too.
    EXPECT_EQ(fs.calls_after_the_write(), "fchown;fchmod;fsync;close;hold;rename;release;fsync;close;");
    EXPECT_EQ(ScratchDir::read(kName).size(), 1989u);
}

TEST(TextFile, LinesAreBytesAndCrLfWithNothingAdded) {
    ScratchDir dir;
    PosixFileSystem files;
    TextFileService service(files);
    TextFile& file = service.open_output(kName);
    service.write_line(file, "");
    service.write_line(file, std::string(255, 'w'));
    service.write_line(file, std::string("\x1a\r\n|-=-", 7));
    service.close(file);
    EXPECT_EQ(ScratchDir::read(kName), "\r\n" + std::string(255, 'w') + "\r\n" + std::string("\x1a\r\n|-=-\r\n", 9));
}

TEST(TextFile, OpenThenCloseLeavesAnEmptyFile) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    FakeFileSystem fs;
    TextFileService service(fs);
    service.close(service.open_output(kName));
    EXPECT_EQ(ScratchDir::read(kName), "");
    EXPECT_TRUE(fs.writes().empty());
}

TEST(TextFile, AMissingFileExistsOnceOpenedAndTheOldTextStaysUntilTheClose) {
    ScratchDir dir;
    PosixFileSystem files;
    TextFileService service(files);
    TextFile& created = service.open_output("NEW.CFG");
    EXPECT_TRUE(std::filesystem::exists("NEW.CFG"));
    service.close(created);

    ScratchDir::write(kName, kOldContents);
    TextFile& file = service.open_output(kName);
    for (int i = 0; i < 10; ++i) service.write_line(file, std::string(100, 'n'));  // past the first block
    EXPECT_EQ(ScratchDir::read(kName), kOldContents);
    service.close(file);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += std::string(100, 'n') + "\r\n";
    EXPECT_EQ(ScratchDir::read(kName), expected);
    EXPECT_EQ(dir.listing(), "KATREL.CFG NEW.CFG ");
}

TEST(TextFile, ShortWritesAreCompleted) {
    ScratchDir dir;
    FakeFileSystem fs;
    fs.limit_writes(100);
    TextFileService service(fs);
    write_file(service, 9, 98);
    EXPECT_EQ(ScratchDir::read(kName), [] {
        std::string all;
        for (int i = 0; i < 9; ++i) all += std::string(98, 'x') + "\r\n";
        return all;
    }());
}

TEST(TextFile, KeepsTheModeAndWritesThroughALink) {
    ScratchDir dir;
    ScratchDir::write("real.cfg", kOldContents);
    chmod("real.cfg", 0640);
    std::filesystem::create_symlink("real.cfg", kName);
    PosixFileSystem files;
    TextFileService service(files);
    write_file(service, 1, 3);
    EXPECT_TRUE(std::filesystem::is_symlink(kName));
    EXPECT_EQ(ScratchDir::read("real.cfg"), "xxx\r\n");
    struct stat info {};
    stat("real.cfg", &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(TextFile, OpeningFailures) {
    ScratchDir dir;
    PosixFileSystem files;
    TextFileService service(files);
    EXPECT_EQ(failure_of([&] { service.open_output(""); }), 52);
    EXPECT_EQ(failure_of([&] { service.open_output("no-such-dir/KATREL.CFG"); }), 76);
    std::filesystem::create_directory("DIR.CFG");
    EXPECT_EQ(failure_of([&] { service.open_output("DIR.CFG"); }), 75);
    TextFile& file = service.open_output(kName);
    EXPECT_EQ(failure_of([&] { service.open_output(kName); }), 55);
    service.close(file);
    EXPECT_EQ(failure_of([&] { service.write_line(file, "late"); }), 52);
    EXPECT_NO_THROW(service.close(file));  // closing a closed file does nothing
    EXPECT_EQ(dir.listing(), "DIR.CFG KATREL.CFG ");
}

struct FaultCase {
    const char* what;
    Call call;
    int nth;
    int error;
    int number;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// Whatever fails, the old file stays byte for byte and no temporary is left.
TEST_P(Faults, ReportTheRightNumberAndLoseNothing) {
    const FaultCase& c = GetParam();
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    FakeFileSystem fs;
    fs.fail(c.call, c.nth, c.error);
    TextFileService service(fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 10, 98); }), c.number) << c.what;
    EXPECT_EQ(ScratchDir::read(kName), kOldContents) << c.what;
    EXPECT_EQ(dir.listing(), "KATREL.CFG ") << c.what;
    EXPECT_NO_THROW(service.close_all());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"read-only file", Call::open, 1, EACCES, 75}, FaultCase{"not permitted", Call::open, 1, EPERM, 75},
        FaultCase{"read-only file system", Call::open, 1, EROFS, 70}, FaultCase{"busy", Call::open, 1, ETXTBSY, 70},
        FaultCase{"no descriptor", Call::open, 1, EMFILE, 67},
        FaultCase{"no descriptor in the system", Call::open, 1, ENFILE, 67},
        FaultCase{"no memory", Call::open, 1, ENOMEM, 7}, FaultCase{"device missing", Call::open, 1, ENXIO, 68},
        FaultCase{"I/O error on open", Call::open, 1, EIO, 57},
        FaultCase{"temporary on a read-only file system", Call::open, 2, EROFS, 70},
        FaultCase{"no room for the temporary", Call::open, 2, ENOSPC, 67},
        FaultCase{"disk full at the first block", Call::write, 1, ENOSPC, 61},
        FaultCase{"quota", Call::write, 1, EDQUOT, 61}, FaultCase{"file too large", Call::write, 1, EFBIG, 61},
        FaultCase{"I/O error on write", Call::write, 1, EIO, 57}, FaultCase{"flush fails", Call::fsync, 1, EIO, 57},
        FaultCase{"flush finds the disk full", Call::fsync, 1, ENOSPC, 61},
        FaultCase{"mode refused", Call::fchmod, 1, EPERM, 75}, FaultCase{"close fails", Call::close, 2, EIO, 57},
        FaultCase{"rename refused", Call::rename, 1, EACCES, 75},
        FaultCase{"rename on a read-only file system", Call::rename, 1, EROFS, 70}));

// A directory that refuses the temporary file, with the file itself
// writable: the file is written in place, its old text kept until the close
// cuts it and writes the new one, the ending signals held off between.
TEST(TextFile, WritesInPlaceWhereTheDirectoryRefusesATemporary) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    FakeFileSystem fs;
    fs.fail(Call::open, 2, EACCES);
    TextFileService service(fs);
    TextFile& file = service.open_output(kName);
    for (int i = 0; i < 11; ++i) service.write_line(file, std::string(48, 'x'));
    EXPECT_EQ(ScratchDir::read(kName), kOldContents);
    service.close(file);
    EXPECT_EQ(fs.writes(), (std::vector<std::size_t>{550}));
    EXPECT_EQ(fs.calls_after_the_write(), "release;fsync;close;");
    EXPECT_EQ(fs.holds(), "hold;release;");
    EXPECT_EQ(ScratchDir::read(kName), [] {
        std::string text;
        for (int i = 0; i < 11; ++i) text += std::string(48, 'x') + "\r\n";
        return text;
    }());
    EXPECT_EQ(dir.listing(), "KATREL.CFG ");
    EXPECT_EQ(fs.owner_and_mode_calls(), "");  // the file keeps its own
}

// The owner is set before the mode: a change of owner clears the set-user-ID
// and set-group-ID bits, which must survive.
TEST(TextFile, KeepsTheSetIdBits) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    chmod(kName, 06750);
    FakeFileSystem fs;
    TextFileService service(fs);
    write_file(service, 1, 3);
    EXPECT_EQ(fs.owner_and_mode_calls(), "chown;chmod;");
    struct stat info {};
    stat(kName, &info);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
}

struct LinkCase {
    const char* what;
    int chain;   // links from the name to the file
    int number;  // the failure, 0 for none
};

class LinkChains : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkChains, AreFollowedAsDeepAsTheKernelWould) {
    const LinkCase& c = GetParam();
    ScratchDir dir;
    ScratchDir::write("target", kOldContents);
    std::string next = "target";
    for (int i = 1; i < c.chain; ++i) {
        const std::string link = "link" + std::to_string(i);
        std::filesystem::create_symlink(next, link);
        next = link;
    }
    std::filesystem::create_symlink(next, kName);
    PosixFileSystem files;
    TextFileService service(files);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), c.number) << c.what;
    EXPECT_EQ(ScratchDir::read("target"), c.number == 0 ? "xxx\r\n" : kOldContents) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, LinkChains,
                         ::testing::Values(LinkCase{"one link", 1, 0}, LinkCase{"a chain of nine", 9, 0},
                                           LinkCase{"a chain of forty", 40, 0},
                                           LinkCase{"a chain of forty-one", 41, 76}));

TEST(TextFile, ALinkLoopIsPathNotFound) {
    ScratchDir dir;
    std::filesystem::create_symlink("B", kName);
    std::filesystem::create_symlink(kName, "B");
    PosixFileSystem files;
    TextFileService service(files);
    EXPECT_EQ(failure_of([&] { service.open_output(kName); }), 76);
}

// A link is followed only when it is the user's, or its directory owner's:
// one planted by another user is refused, and its target left alone. Only
// root may give a link to another user.
TEST(TextFileAsRoot, ALinkOfAnotherUserIsRefused) {
    ScratchDir dir;
    ScratchDir::write("victim", kOldContents);
    std::filesystem::create_symlink("victim", kName);
    struct stat directory {};
    stat(".", &directory);
    const uid_t planter = directory.st_uid + 4242;
    if (lchown(kName, planter, planter) != 0) GTEST_SKIP() << "needs to give a link away (root)";
    FakeFileSystem fs;
    fs.run_as(directory.st_uid + 1);
    TextFileService service(fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 75);
    EXPECT_EQ(ScratchDir::read("victim"), kOldContents);
    EXPECT_EQ(dir.listing(), "KATREL.CFG victim ");
    fs.run_as(planter);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 0);
    EXPECT_EQ(ScratchDir::read("victim"), "xxx\r\n");
}

// A link that belongs to the directory's owner is followed for anyone who
// may write there, as the kernel follows it in a sticky directory.
TEST(TextFile, ALinkOfTheDirectorysOwnerIsFollowed) {
    ScratchDir dir;
    ScratchDir::write("target", kOldContents);
    std::filesystem::create_symlink("target", kName);
    struct stat link {};
    lstat(kName, &link);
    FakeFileSystem fs;
    fs.run_as(link.st_uid + 1);
    TextFileService service(fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 0);
    EXPECT_EQ(ScratchDir::read("target"), "xxx\r\n");
}

// One file reached by two names is one file.
TEST(TextFile, TheSameFileByAnotherNameIsAlreadyOpen) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    std::filesystem::create_symlink(kName, "other.cfg");
    PosixFileSystem files;
    TextFileService service(files);
    TextFile& file = service.open_output(kName);
    EXPECT_EQ(failure_of([&] { service.open_output("other.cfg"); }), 55);
    service.close(file);
}

// Opening a device can act on it (a tape rewinds, a watchdog arms), so
// nothing but a regular file is opened for writing, whatever the name leads to.
TEST(TextFile, NothingButARegularFileIsOpenedForWriting) {
    ScratchDir dir;
    mkfifo("fifo", 0600);
    for (const char* target : {"/dev/null", "/dev/full", "fifo", "."}) {
        std::filesystem::remove(kName);
        std::filesystem::create_symlink(target, kName);
        FakeFileSystem fs;
        TextFileService service(fs);
        EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 75) << target;
        EXPECT_EQ(fs.opened_for_writing(), "") << target;
    }
}

// Written in place, the file opened is the file checked: a link or another
// file put in its place meanwhile is not written through.
TEST(TextFile, AFileSwappedAfterTheCheckIsNotWrittenInPlace) {
    for (const bool as_link : {true, false}) {
        ScratchDir dir;
        ScratchDir::write(kName, kOldContents);
        ScratchDir::write("victim", "someone else's\n");
        FakeFileSystem fs;
        fs.fail(Call::open, 2, EACCES);  // no temporary: in place
        fs.before_open(3, [as_link] {
            std::filesystem::rename(kName, "checked");  // kept, so that its inode is not reused
            if (as_link) {
                std::filesystem::create_symlink("victim", kName);
            } else {
                std::filesystem::copy_file("victim", kName);
            }
        });
        TextFileService service(fs);
        EXPECT_NE(failure_of([&] { write_file(service, 1, 3); }), 0) << as_link;
        EXPECT_EQ(ScratchDir::read("victim"), "someone else's\n") << as_link;
        if (!as_link) {
            EXPECT_EQ(ScratchDir::read(kName), "someone else's\n");
        }
    }
}

// A temporary of a run that SIGKILL ended is the user's to remove; one of a
// running process, or of another file, is not.
TEST(TextFile, StaleTemporariesOfThisFileAreRemoved) {
    ScratchDir dir;
    const std::string gone = "999999999";
    for (const std::string& name :
         std::vector<std::string>{"KATREL.CFG." + gone + ".tmp", "KATREL.CFG." + gone + ".3.tmp", "KATREL.CFG.1.tmp",
                                  "OTHER.CFG." + gone + ".tmp", "KATREL.CFG.x.tmp", "KATREL.CFG." + gone + ".tmp.keep"})
        ScratchDir::write(name, "left");
    PosixFileSystem files;
    TextFileService service(files);
    write_file(service, 1, 3);
    EXPECT_EQ(dir.listing(),
              "KATREL.CFG KATREL.CFG.1.tmp KATREL.CFG.999999999.tmp.keep KATREL.CFG.x.tmp "
              "OTHER.CFG.999999999.tmp ");
}

// What a signal's end would remove is told as it comes and goes: once the
// new file is in place, nothing is left to remove.
std::vector<std::string> leftover_notes;
void note_leftover(const char* path) { leftover_notes.emplace_back(path ? path : "(none)"); }

TEST(TextFile, LeftoversAreNotedUntilTheRename) {
    ScratchDir dir;
    leftover_notes.clear();
    FakeFileSystem fs;
    TextFileService service(fs, {note_leftover, note_leftover});
    write_file(service, 1, 3);
    ASSERT_EQ(leftover_notes.size(), 4u);
    EXPECT_EQ(leftover_notes[0], "KATREL.CFG");  // created empty
    EXPECT_TRUE(leftover_notes[1].starts_with("KATREL.CFG.") && leftover_notes[1].ends_with(".tmp"));
    EXPECT_EQ(leftover_notes[2], "(none)");
    EXPECT_EQ(leftover_notes[3], "(none)");
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\n");
}

TEST(TextFile, EveryRefusalHasARow) {
    EXPECT_EQ(failure_for_open(EINVAL), Failure::too_many_files);           // any other refusal to open
    EXPECT_EQ(failure_for_write(EINVAL), Failure::path_file_access_error);  // any other refusal to write or close
    EXPECT_EQ(failure_for_open(ENOTDIR), Failure::path_not_found);
    EXPECT_EQ(failure_for_open(EISDIR), Failure::path_file_access_error);
}

}  // namespace
}  // namespace ktrl
