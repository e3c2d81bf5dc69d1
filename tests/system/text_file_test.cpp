#include "system/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "linux/linux_file_system.h"
#include "linux/linux_own_process.h"
#include "support/failing_allocator.h"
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

// Nobody sees the temporary file's blocks: the whole text goes in one write
// into a file with no name, which is flushed before it is named.
TEST(TextFile, TheWholeTextInOneWriteAtTheClose) {
    ScratchDir dir;
    FakeFileSystem fs;
    TextFileService service(fs, fs);
    TextFile& file = service.open_output(kName);
    for (int i = 0; i < 9; ++i) service.write_line(file, std::string(219, 'a'));  // 9 x 221 = 1989 bytes
    EXPECT_TRUE(fs.writes().empty());
    service.close(file);
    EXPECT_EQ(fs.writes(), (std::vector<std::size_t>{1989}));
    // Then the directory, so that the new name reaches the disk too.
    EXPECT_EQ(fs.calls_after_the_write(), "fsync;link;fsync;close;");
    EXPECT_EQ(fs.opened_for_writing(), "(unnamed);");
    EXPECT_EQ(ScratchDir::read(kName).size(), 1989u);
}

TEST(TextFile, LinesAreBytesAndCrLfWithNothingAdded) {
    ScratchDir dir;
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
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
    TextFileService service(fs, fs);
    service.close(service.open_output(kName));
    EXPECT_EQ(ScratchDir::read(kName), "");
    EXPECT_TRUE(fs.writes().empty());
}

// There is never an empty file: a missing one appears whole at the close.
// Memory running out as a line is added gives up the file: failure 7, the
// old text kept, and no temporary left behind.
TEST(TextFile, MemoryRunningOutAsALineIsAddedGivesTheFileUp) {
    ScratchDir dir;
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
    ScratchDir::write(kName, kOldContents);
    TextFile& file = service.open_output(kName);
    const std::string line(2000, 'm');  // past the text's first reserve: it grows to twice that
    testing::fail_allocation_of(2 * 1024 + 1);
    EXPECT_EQ(failure_of([&] { service.write_line(file, line); }), 7);
    EXPECT_EQ(failure_of([&] { service.write_line(file, "more"); }), 52);  // the file is closed
    EXPECT_EQ(ScratchDir::read(kName), kOldContents);
    EXPECT_EQ(dir.listing(), "KATREL.CFG ");
}

TEST(TextFile, AMissingFileAppearsWholeAndTheOldTextStaysUntilTheClose) {
    ScratchDir dir;
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
    TextFile& created = service.open_output("NEW.CFG");
    service.write_line(created, "new");
    EXPECT_FALSE(std::filesystem::exists("NEW.CFG"));
    service.close(created);
    EXPECT_EQ(ScratchDir::read("NEW.CFG"), "new\r\n");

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
    TextFileService service(fs, fs);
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
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
    write_file(service, 1, 3);
    EXPECT_TRUE(std::filesystem::is_symlink(kName));
    EXPECT_EQ(ScratchDir::read("real.cfg"), "xxx\r\n");
    struct stat info {};
    stat("real.cfg", &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(TextFile, OpeningFailures) {
    ScratchDir dir;
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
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
    bool named = false;  // the file system has no unnamed files
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// Whatever fails, the old file stays byte for byte and no temporary is left.
TEST_P(Faults, ReportTheRightNumberAndLoseNothing) {
    const FaultCase& c = GetParam();
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    FakeFileSystem fs;
    fs.fail(c.call, c.nth, c.error);
    if (c.named) fs.fail(Call::open_unnamed, 1, EOPNOTSUPP);
    TextFileService service(fs, fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 10, 98); }), c.number) << c.what;
    EXPECT_EQ(ScratchDir::read(kName), kOldContents) << c.what;
    EXPECT_EQ(dir.listing(), "KATREL.CFG ") << c.what;
    EXPECT_NO_THROW(service.close_all());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"not to be written", Call::access, 1, EACCES, 75},
        FaultCase{"not permitted", Call::access, 1, EPERM, 75},
        FaultCase{"read-only file system", Call::access, 1, EROFS, 70}, FaultCase{"busy", Call::access, 1, ETXTBSY, 70},
        FaultCase{"no descriptor", Call::open_unnamed, 1, EMFILE, 67},
        FaultCase{"no descriptor in the system", Call::open_unnamed, 1, ENFILE, 67},
        FaultCase{"no memory", Call::open_unnamed, 1, ENOMEM, 7},
        FaultCase{"device missing", Call::open_unnamed, 1, ENXIO, 68},
        FaultCase{"I/O error on open", Call::open_unnamed, 1, EIO, 57},
        FaultCase{"temporary on a read-only file system", Call::open_unnamed, 1, EROFS, 70},
        FaultCase{"no room for the temporary", Call::open_unnamed, 1, ENOSPC, 67},
        FaultCase{"no room for a named temporary", Call::open, 1, ENOSPC, 67, true},
        FaultCase{"disk full at the first block", Call::write, 1, ENOSPC, 61},
        FaultCase{"quota", Call::write, 1, EDQUOT, 61}, FaultCase{"file too large", Call::write, 1, EFBIG, 61},
        FaultCase{"I/O error on write", Call::write, 1, EIO, 57},
        FaultCase{"disk full in a named temporary", Call::write, 1, ENOSPC, 61, true},
        FaultCase{"flush fails", Call::fsync, 1, EIO, 57},
        FaultCase{"flush finds the disk full", Call::fsync, 1, ENOSPC, 61},
        FaultCase{"mode refused", Call::fchmod, 1, EPERM, 75}, FaultCase{"naming refused", Call::link, 1, EIO, 57},
        FaultCase{"close of a named temporary fails", Call::close, 1, EIO, 57, true},
        FaultCase{"rename refused", Call::rename, 1, EACCES, 75},
        FaultCase{"rename refused to a named temporary", Call::rename, 1, EACCES, 75, true},
        FaultCase{"rename on a read-only file system", Call::rename, 1, EROFS, 70}));

// Without /proc (and the privilege to do without it) a file with no name
// cannot be named: the text goes through a named temporary after all.
TEST(TextFile, AnUnnamedFileThatCannotBeNamedGivesWayToANamedOne) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    FakeFileSystem fs;
    fs.fail(Call::link, 1, ENOENT);
    TextFileService service(fs, fs);
    write_file(service, 2, 3);
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\nxxx\r\n");
    EXPECT_EQ(fs.opened_for_writing(), "(unnamed);KATREL.CFG." + std::to_string(getpid()) + ".tmp;");
    EXPECT_EQ(dir.listing(), "KATREL.CFG ");
}

// A new file whose unnamed text cannot take the name at once (no /proc,
// or a file of that name made meanwhile) is named through a temporary and
// renamed into place; only other refusals are failures.
TEST(TextFile, ANewFileNotNamedAtOnceIsNamedThroughATemporary) {
    for (const int error : {ENOENT, EEXIST}) {
        ScratchDir dir;
        FakeFileSystem fs;
        fs.fail(Call::link, 1, error);
        TextFileService service(fs, fs);
        write_file(service, 2, 3);
        EXPECT_EQ(ScratchDir::read(kName), "xxx\r\nxxx\r\n") << error;
        EXPECT_EQ(dir.listing(), "KATREL.CFG ") << error;
    }
}

// A directory that refuses the temporary file, with the file itself
// writable: the file is written in place, its old text kept until the close
// cuts it and writes the new one, the ending signals held off between.
TEST(TextFile, WritesInPlaceWhereTheDirectoryRefusesATemporary) {
    for (const bool named : {false, true}) {
        ScratchDir dir;
        ScratchDir::write(kName, kOldContents);
        FakeFileSystem fs;
        if (named) {
            fs.fail(Call::open_unnamed, 1, EOPNOTSUPP);  // no unnamed files: the named temporary is refused
            fs.fail(Call::open, 1, EACCES);
        } else {
            fs.fail(Call::open_unnamed, 1, EACCES);
        }
        TextFileService service(fs, fs);
        TextFile& file = service.open_output(kName);
        for (int i = 0; i < 11; ++i) service.write_line(file, std::string(48, 'x'));
        EXPECT_EQ(ScratchDir::read(kName), kOldContents);
        service.close(file);
        EXPECT_EQ(fs.writes(), (std::vector<std::size_t>{550})) << named;
        EXPECT_EQ(fs.calls_after_the_write(), "release;fsync;close;") << named;
        EXPECT_EQ(fs.holds(), "hold;release;") << named;
        EXPECT_EQ(ScratchDir::read(kName), [] {
            std::string text;
            for (int i = 0; i < 11; ++i) text += std::string(48, 'x') + "\r\n";
            return text;
        }()) << named;
        EXPECT_EQ(dir.listing(), "KATREL.CFG ") << named;
        EXPECT_EQ(fs.owner_and_mode_calls(), "") << named;  // the file keeps its own
    }
}

TEST(TextFile, KeepsTheSetIdBits) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    chmod(kName, 06750);
    FakeFileSystem fs;
    TextFileService service(fs, fs);
    write_file(service, 1, 3);
    EXPECT_EQ(fs.owner_and_mode_calls(), "chmod;");  // the owner is the process's already
    struct stat info {};
    stat(kName, &info);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
}

// Root gives the new file to the old one's owner through the descriptor
// that wrote it, before it has a name: nothing is opened by name to do it,
// so nothing put under the name meanwhile is given away. The owner is set
// before the mode: a change of owner clears the set-ID bits, which survive.
TEST(TextFile, RootGivesTheNewFileAwayOnlyThroughItsOwnDescriptor) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    ASSERT_EQ(chown(kName, 4321, 4322), 0);
    chmod(kName, 06750);
    FakeFileSystem fs;
    TextFileService service(fs, fs);
    write_file(service, 1, 3);
    EXPECT_EQ(fs.owner_and_mode_calls(), "chown;chmod;");
    EXPECT_EQ(fs.opened_for_writing(), "(unnamed);");
    struct stat info {};
    stat(kName, &info);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
}

// A file with no write bit is read-only for everyone, as on the PC: root
// is refused too, and the file kept.
TEST(TextFile, AReadOnlyFileIsRefusedEvenForRoot) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    chmod(kName, 0444);
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 75);
    EXPECT_EQ(ScratchDir::read(kName), kOldContents);
    EXPECT_EQ(dir.listing(), "KATREL.CFG ");
}

// Every name of a file with hard links sees the new text: it is written in
// place, with the ending signals held between the cut and the write.
TEST(TextFile, HardLinksAreKept) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    ASSERT_EQ(link(kName, "other.cfg"), 0);
    FakeFileSystem fs;
    TextFileService service(fs, fs);
    write_file(service, 2, 3);
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\nxxx\r\n");
    EXPECT_EQ(ScratchDir::read("other.cfg"), "xxx\r\nxxx\r\n");
    EXPECT_EQ(fs.holds(), "hold;release;");
    EXPECT_EQ(fs.opened_for_writing(), "KATREL.CFG;");
    EXPECT_EQ(dir.listing(), "KATREL.CFG other.cfg ");
}

// In a directory of the file's owner the links are the owner's own: the
// file is written in place whoever writes it, and every name sees the text.
TEST(TextFile, HardLinksInTheOwnersDirectoryAreKeptForAnyUser) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    ASSERT_EQ(link(kName, "other.cfg"), 0);
    FakeFileSystem fs;
    fs.run_as(4322);  // neither the directory's owner nor the file's
    TextFileService service(fs, fs);
    write_file(service, 2, 3);
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\nxxx\r\n");
    EXPECT_EQ(ScratchDir::read("other.cfg"), "xxx\r\nxxx\r\n");
}

// A hard link to another's file, put under the name in a directory that
// neither the user nor that file's owner owns, is not written through:
// the file is replaced, and the other name keeps its text.
TEST(TextFile, AHardLinkToAnothersFileInAnothersDirectoryIsNotWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to give a file away (root)";
    ScratchDir dir;
    ScratchDir::write("victim", kOldContents);
    ASSERT_EQ(chown("victim", 4321, 4321), 0);
    ASSERT_EQ(link("victim", kName), 0);
    FakeFileSystem fs;
    fs.run_as(4322);
    TextFileService service(fs, fs);
    write_file(service, 1, 3);
    EXPECT_EQ(ScratchDir::read("victim"), kOldContents);
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\n");
    EXPECT_EQ(fs.holds(), "");
}

// What the manual says a full disk leaves in place: the first part of the
// new text, as much as the disk took.
TEST(TextFile, AFullDiskInPlaceLeavesTheFirstPartOfTheNewText) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    ASSERT_EQ(link(kName, "other.cfg"), 0);
    FakeFileSystem fs;
    fs.limit_writes(100);
    fs.fail(Call::write, 2, ENOSPC);
    TextFileService service(fs, fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 3, 98); }), 61);
    EXPECT_EQ(ScratchDir::read(kName), std::string(98, 'x') + "\r\n");
    EXPECT_NO_THROW(service.close_all());
}

// The directory is locked from the first opening until close_all(): a run
// that holds it makes the next one wait.
TEST(TextFile, TheDirectoryIsLockedUntilEverythingIsClosed) {
    ScratchDir dir;
    LinuxFileSystem first_files;
    LinuxOwnProcess first_process;
    TextFileService first(first_files, first_process);
    TextFile& file = first.open_output(kName);
    std::atomic<bool> second_done{false};
    std::thread second([&] {
        LinuxFileSystem second_files;
        LinuxOwnProcess second_process;
        TextFileService service(second_files, second_process);
        write_file(service, 1, 3);
        second_done = true;
    });
    first.write_line(file, "first");
    first.close(file);
    // Holding the lock, the first still finds its own text in place.
    for (int i = 0; i < 20 && !second_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(second_done);
    EXPECT_EQ(ScratchDir::read(kName), "first\r\n");
    first.close_all();
    second.join();
    EXPECT_EQ(ScratchDir::read(kName), "xxx\r\n");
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
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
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
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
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
    TextFileService service(fs, fs);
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
    TextFileService service(fs, fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 0);
    EXPECT_EQ(ScratchDir::read("target"), "xxx\r\n");
}

// One file reached by two names is one file; two files, existing or not,
// are two, whatever else is open.
TEST(TextFile, TheSameFileByAnotherNameIsAlreadyOpen) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    ScratchDir::write("second.cfg", kOldContents);
    std::filesystem::create_symlink(kName, "other.cfg");
    LinuxFileSystem files;
    LinuxOwnProcess own_process;
    TextFileService service(files, own_process);
    TextFile& file = service.open_output(kName);
    EXPECT_EQ(failure_of([&] { service.open_output("other.cfg"); }), 55);
    TextFile& second = service.open_output("second.cfg");
    TextFile& missing = service.open_output("missing.cfg");
    EXPECT_EQ(failure_of([&] { service.open_output("missing.cfg"); }), 55);
    TextFile& another_missing = service.open_output("another.cfg");
    for (TextFile* open : {&file, &second, &missing, &another_missing}) service.close(*open);
    EXPECT_EQ(dir.listing(), "KATREL.CFG another.cfg missing.cfg other.cfg second.cfg ");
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
        TextFileService service(fs, fs);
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
        fs.fail(Call::open_unnamed, 1, EACCES);  // no temporary: in place
        fs.before_open(1, [as_link] {
            std::filesystem::rename(kName, "checked");  // kept, so that its inode is not reused
            if (as_link) {
                std::filesystem::create_symlink("victim", kName);
            } else {
                std::filesystem::copy_file("victim", kName);
            }
        });
        TextFileService service(fs, fs);
        EXPECT_NE(failure_of([&] { write_file(service, 1, 3); }), 0) << as_link;
        EXPECT_EQ(ScratchDir::read("victim"), "someone else's\n") << as_link;
        if (!as_link) {
            EXPECT_EQ(ScratchDir::read(kName), "someone else's\n");
        }
    }
}

// No name is looked for in the directory: the only temporary name there
// can be is this process's own, and one of that name is a leftover of an
// earlier process of the same number.
TEST(TextFile, ALeftoverOfThisProcessNumberIsReplacedAndNothingElseTouched) {
    for (const bool named : {false, true}) {
        ScratchDir dir;
        ScratchDir::write(kName, kOldContents);
        const std::string mine = std::string(kName) + "." + std::to_string(getpid()) + ".tmp";
        ScratchDir::write(mine, "left");
        ScratchDir::write("KATREL.CFG.999999999.tmp", "another's");
        FakeFileSystem fs;
        if (named) fs.fail(Call::open_unnamed, 1, EOPNOTSUPP);
        TextFileService service(fs, fs);
        write_file(service, 1, 3);
        EXPECT_EQ(ScratchDir::read(kName), "xxx\r\n") << named;
        EXPECT_EQ(dir.listing(), "KATREL.CFG KATREL.CFG.999999999.tmp ") << named;
    }
}

// A leftover of this process number that cannot be removed is not written
// over: the run fails, and the leftover and the file stay as they were.
TEST(TextFile, ALeftoverThatCannotBeRemovedIsAFailure) {
    ScratchDir dir;
    ScratchDir::write(kName, kOldContents);
    const std::string mine = std::string(kName) + "." + std::to_string(getpid()) + ".tmp";
    ScratchDir::write(mine, "left");
    FakeFileSystem fs;
    fs.fail(Call::open_unnamed, 1, EOPNOTSUPP);
    fs.fail(Call::unlink, 1, EACCES);
    std::vector<std::string> notes;
    fs.record_leftovers(&notes);
    TextFileService service(fs, fs);
    EXPECT_EQ(failure_of([&] { write_file(service, 1, 3); }), 67);
    EXPECT_EQ(notes, (std::vector<std::string>{mine, "(none)"}));  // a signal now has nothing to remove
    EXPECT_EQ(ScratchDir::read(mine), "left");
    EXPECT_EQ(ScratchDir::read(kName), kOldContents);
}

// What a signal's end would remove is told as it comes and goes; a file
// with no name needs nothing removed until it is named beside the old one.
TEST(TextFile, LeftoversAreNotedOnlyWhileTheyHaveAName) {
    const std::string temporary = std::string(kName) + "." + std::to_string(getpid()) + ".tmp";
    const struct {
        bool existing;
        bool named;
        std::vector<std::string> notes;
    } cases[] = {{false, false, {}},
                 {true, false, {temporary, "(none)"}},
                 {false, true, {temporary, "(none)"}},
                 {true, true, {temporary, "(none)"}}};
    for (const auto& c : cases) {
        ScratchDir dir;
        if (c.existing) ScratchDir::write(kName, kOldContents);
        std::vector<std::string> notes;
        FakeFileSystem fs;
        fs.record_leftovers(&notes);
        if (c.named) fs.fail(Call::open_unnamed, 1, EOPNOTSUPP);
        TextFileService service(fs, fs);
        write_file(service, 1, 3);
        EXPECT_EQ(notes, c.notes) << c.existing << c.named;
        EXPECT_EQ(ScratchDir::read(kName), "xxx\r\n");
        EXPECT_EQ(dir.listing(), "KATREL.CFG ");
    }
}

TEST(TextFile, EveryRefusalHasARow) {
    EXPECT_EQ(failure_for_open(EINVAL), Failure::too_many_files);           // any other refusal to open
    EXPECT_EQ(failure_for_write(EINVAL), Failure::path_file_access_error);  // any other refusal to write or close
    EXPECT_EQ(failure_for_open(ENOTDIR), Failure::path_not_found);
    EXPECT_EQ(failure_for_open(EISDIR), Failure::path_file_access_error);
}

}  // namespace
}  // namespace ktrl
