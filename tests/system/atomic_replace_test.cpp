/*
 * Tests replaceFile, replaceRegularFile and StagedFile on real files in a fresh temporary
 * directory, with failing calls injected through FileCalls to check which ReplaceStep and errno
 * each failure reports. A test writes the old contents with writeFile, runs a replacement, then
 * compares the contents with readFile and the directory listing with names(), which also catches a
 * temporary file left behind. The umask belongs to the whole process, so tests that change it
 * restore it right after the calls under test, before any ASSERT could return early. The
 * ReplaceRegularFile fixture adds lstat checks for links, modes and owners.
 */
#include "system/atomic_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system/error_text.h"
#include "system/file_descriptor.h"
#include "testing/temporary_directory.h"

namespace tavenmori::system {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOldBytes = {'o', 'l', 'd'};

// 5000 bytes of i * 7 cut to a byte, so the contents differ from kOldBytes in both length and
// content; byte 37, for example, is 259 mod 256 = 3.
Bytes newBytes() {
    Bytes bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

// A missing file gives an empty vector, because the stream fails at once.
Bytes readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates the file or truncates it; write errors go unreported, so the tests rely on readFile
// afterwards.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lets the fsync replacements tell a directory descriptor from a file's; a failing fstat counts as
// not a directory.
bool isDirectory(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// Stand-ins for the calls of each step that fail as a full disk or a broken device would.
int failToMakeTemporary(int /*directoryFd*/, char* /*name*/, int /*flags*/) {
    // EMFILE is what the first case expects back in error().error.
    errno = EMFILE;
    return -1;
}

// Writes half of each piece it is given until a single byte is left, then finds the disk full.
ssize_t writeHalfThenFindTheDiskFull(int fd, const void* bytes, std::size_t count) {
    // Each call writes count / 2, so a caller that retries the rest sees ever smaller pieces: with
    // 3 left it writes 1, then 1 of the remaining 2, then fails at 1. A count of 0 fails too.
    if (count <= 1) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, bytes, count / 2);
}

int failToSyncTheFile(int fd) {
    // Directory syncs go through, so only the temporary file's sync fails, which the cases expect
    // as ReplaceStep::Sync.
    if (isDirectory(fd)) {
        return ::fsync(fd);
    }
    errno = EIO;
    return -1;
}

int failToSyncTheDirectory(int fd) {
    // The reverse: the file's sync succeeds, so the file reaches the rename and only the directory
    // sync fails with EIO.
    if (!isDirectory(fd)) {
        return ::fsync(fd);
    }
    errno = EIO;
    return -1;
}

int failToRename(int /*fromDirectoryFd*/, const char* /*from*/, int /*toDirectoryFd*/, const char* /*to*/) {
    errno = EACCES;
    return -1;
}

// Each test gets its own TemporaryDirectory, so names() sees only what that test made.
class AtomicReplace : public ::testing::Test {
  protected:
    // The names in the test's directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory_.path())) {
            found.push_back(entry.path().filename().string());
        }
        // Sorted, so comparisons do not depend on the order the directory returns its entries in.
        std::sort(found.begin(), found.end());
        return found;
    }

    test::TemporaryDirectory directory_;
};

// One injected failure. calls names only the call to fail, and unnamed members keep their default
// initializers. step and error are what replaceFile must report. fileName can be changed to
// provoke a real error.
struct FailureCase {
    const char* name;
    FileCalls calls;
    ReplaceStep step;
    int error;
    std::string fileName = "timetable.bin";
};

TEST_F(AtomicReplace, FailureAtEachStepBeforeTheRenameLeavesTheOldFileWholeAndNoTemporaryFile) {
    const FailureCase cases[] = {
        {"temporary not created",
         {.makeTemporary = failToMakeTemporary},
         ReplaceStep::CreateTemporary,
         EMFILE},
        // A real failure: the temporary file's name, longer by its prefix and suffix, is too long.
        {"temporary name too long", {}, ReplaceStep::CreateTemporary, ENAMETOOLONG, std::string(250, 'n')},
        {"write", {.write = writeHalfThenFindTheDiskFull}, ReplaceStep::Write, ENOSPC},
        {"fsync", {.fsync = failToSyncTheFile}, ReplaceStep::Sync, EIO},
        {"rename", {.rename = failToRename}, ReplaceStep::Rename, EACCES},
    };
    // Each case removes its target at the end, so the next one starts with an empty directory.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = directory_.path() / c.fileName;
        writeFile(target, kOldBytes);

        const auto replaced = replaceFile(target, newBytes(), kNewFilePermissions, c.calls);

        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().step, c.step);
        EXPECT_EQ(replaced.error().error, c.error);
        // Only the tail is fixed: whatever the message says first, it must end with the errno's
        // text.
        EXPECT_TRUE(replaced.error().message.ends_with(": " + errorText(c.error)))
            << replaced.error().message;
        // After a failure before or at the rename, the old contents stay and the only entry is the
        // target, so no temporary file survives.
        EXPECT_EQ(readFile(target), kOldBytes);
        EXPECT_EQ(names(), std::vector<std::string>{c.fileName});
        fs::remove(target);
    }
}

TEST_F(AtomicReplace, ReplacesTheFileWholeWithTheUmaskTakenOffItsPermissions) {
    // With umask 022, an explicit 0600 stays 0600, because 022 removes only the group and others'
    // write bits.
    const mode_t previousMask = ::umask(022);
    const fs::path target = directory_.path() / "timetable.bin";
    writeFile(target, kOldBytes);

    const auto replaced = replaceFile(target, newBytes());
    const auto privately = replaceFile(directory_.path() / "private.bin", kOldBytes, 0600);
    ::umask(previousMask);

    ASSERT_TRUE(replaced) << replaced.error().message;
    ASSERT_TRUE(privately) << privately.error().message;
    EXPECT_EQ(readFile(target), newBytes());
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(readFile(directory_.path() / "private.bin"), kOldBytes);
    EXPECT_EQ(fs::status(directory_.path() / "private.bin").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names(), (std::vector<std::string>{"private.bin", "timetable.bin"}));
}

// The rename has already put the new contents in place, yet the call still fails at SyncDirectory,
// and the message names the directory rather than the file.
TEST_F(AtomicReplace, DirectoryThatCannotBeSyncedIsReportedAfterTheFileWasReplaced) {
    const fs::path target = directory_.path() / "timetable.bin";
    writeFile(target, kOldBytes);

    const auto replaced =
        replaceFile(target, newBytes(), kNewFilePermissions, {.fsync = failToSyncTheDirectory});

    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, ReplaceStep::SyncDirectory);
    EXPECT_EQ(replaced.error().message, "cannot sync " + directory_.path().string() + ": " + errorText(EIO));
    EXPECT_EQ(readFile(target), newBytes());
    EXPECT_EQ(names(), std::vector<std::string>{"timetable.bin"});
}

TEST_F(AtomicReplace, StagedFileLeftUncommittedIsRemovedAndTheOldFileKept) {
    const fs::path target = directory_.path() / "timetable.bin";
    writeFile(target, kOldBytes);
    {
        // Destroying this StagedFile at the end of the block without a commit removes its
        // temporary file.
        auto staged = StagedFile::write(target, newBytes());
        ASSERT_TRUE(staged) << staged.error().message;
        // While the file is staged, the directory holds a hidden temporary named after the target;
        // it sorts first because '.' comes before 't'.
        const std::vector<std::string> during = names();
        ASSERT_EQ(during.size(), 2U);
        EXPECT_TRUE(during[0].starts_with(".timetable.bin.")) << during[0];
        EXPECT_EQ(readFile(directory_.path() / during[0]), newBytes());
    }
    EXPECT_EQ(readFile(target), kOldBytes);
    EXPECT_EQ(names(), std::vector<std::string>{"timetable.bin"});
}

// writeIn works through an open directory descriptor. After the directory is renamed and its old
// path becomes a link to another directory, commit still renames into the directory the descriptor
// refers to.
TEST_F(AtomicReplace, FileStagedInAnOpenDirectoryLandsThereWhenAnotherTakesItsPath) {
    const fs::path opened = directory_.path() / "opened";
    const fs::path movedAway = directory_.path() / "moved";
    const fs::path elsewhere = directory_.path() / "elsewhere";
    ASSERT_TRUE(fs::create_directory(opened));
    ASSERT_TRUE(fs::create_directory(elsewhere));
    const UniqueFd directory(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    auto staged = StagedFile::writeIn(directory.get(), opened / "timetable.bin", newBytes());
    ASSERT_TRUE(staged) << staged.error().message;
    fs::rename(opened, movedAway);
    fs::create_directory_symlink(elsewhere, opened);

    const auto committed = staged.value().commit();

    ASSERT_TRUE(committed) << committed.error().message;
    EXPECT_EQ(readFile(movedAway / "timetable.bin"), newBytes());
    // Exactly one entry means no temporary file remained beside the committed one.
    EXPECT_EQ(std::distance(fs::directory_iterator(movedAway), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(AtomicReplace, PathWithoutAFileNameIsRefused) {
    // Appending an empty element leaves a trailing separator, so the path's filename is empty.
    const auto replaced = replaceFile(directory_.path() / "", kOldBytes);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message, "not a file name");
    EXPECT_TRUE(names().empty());
}

// Replacing what a path leads to: links are followed to the file, which keeps its attributes; anything
// but a regular file is left alone.
class ReplaceRegularFile : public AtomicReplace {
  protected:
    // lstat describes a link itself, not what it leads to. A failure is reported through EXPECT,
    // but the zeroed struct is still returned.
    struct stat statusOf(const fs::path& path) const {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }
};

TEST_F(ReplaceRegularFile, ExistingFileKeepsItsModeAndAsRootItsOwner) {
    const fs::path target = directory_.path() / "timetable.bin";
    writeFile(target, kOldBytes);
    // 0640 differs from what umask 022 would give a new file, so finding it afterwards shows the
    // old mode was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Only root can give a file away; then the new file must go to the same other user and group.
    const uid_t otherUser = 4321;
    const gid_t otherGroup = 4322;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), otherUser, otherGroup), 0);
    }
    const mode_t previousMask = ::umask(022);
    const auto replaced = replaceRegularFile(target, newBytes());
    ::umask(previousMask);

    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(readFile(target), newBytes());
    const struct stat status = statusOf(target);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, otherUser);
        EXPECT_EQ(status.st_gid, otherGroup);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"timetable.bin"});
}

TEST_F(ReplaceRegularFile, NewFileGetsTheUsualPermissions) {
    const mode_t previousMask = ::umask(027);
    // A missing target is created with the umask applied. 027 removes group write and all of
    // others' bits, leaving 0640.
    const auto replaced = replaceRegularFile(directory_.path() / "new.bin", newBytes());
    ::umask(previousMask);

    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(readFile(directory_.path() / "new.bin"), newBytes());
    EXPECT_EQ(statusOf(directory_.path() / "new.bin").st_mode & 07777, 0640u);
}

// The links stay links and lead to the new contents; the temporary file was made beside the file itself.
TEST_F(ReplaceRegularFile, LinksAreFollowedToTheFileTheyLeadTo) {
    const fs::path images = directory_.path() / "images";
    fs::create_directory(images);
    writeFile(images / "timetable.bin", kOldBytes);
    ASSERT_EQ(::chmod((images / "timetable.bin").c_str(), 0600), 0);
    // A relative link to a link that names the file by its absolute path.
    fs::create_symlink(images / "timetable.bin", images / "current.bin");
    // Relative to the link's own directory, so it must be resolved from directory_, whatever the
    // working directory is.
    fs::create_symlink("images/current.bin", directory_.path() / "link.bin");
    // A link that leads nowhere yet names the file to create.
    fs::create_symlink("images/created.bin", directory_.path() / "dangling.bin");

    // link.bin resolves through two links to images/timetable.bin. dangling.bin resolves to
    // images/created.bin, which does not exist and is created.
    const auto replaced = replaceRegularFile(directory_.path() / "link.bin", newBytes());
    const auto created = replaceRegularFile(directory_.path() / "dangling.bin", kOldBytes);

    ASSERT_TRUE(replaced) << replaced.error().message;
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_TRUE(fs::is_symlink(directory_.path() / "link.bin"));
    EXPECT_TRUE(fs::is_symlink(images / "current.bin"));
    EXPECT_TRUE(fs::is_symlink(directory_.path() / "dangling.bin"));
    EXPECT_EQ(readFile(images / "timetable.bin"), newBytes());
    // 0600 is kept from the existing target, not derived from the umask.
    EXPECT_EQ(statusOf(images / "timetable.bin").st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(images / "created.bin"), kOldBytes);
    EXPECT_EQ(names(), (std::vector<std::string>{"dangling.bin", "images", "link.bin"}));
    std::vector<std::string> inImages;
    for (const auto& entry : fs::directory_iterator(images)) {
        inImages.push_back(entry.path().filename().string());
    }
    std::sort(inImages.begin(), inImages.end());
    // Neither directory holds a leftover temporary, which shows the temporary was made beside the
    // resolved file and removed by the rename.
    EXPECT_EQ(inImages, (std::vector<std::string>{"created.bin", "current.bin", "timetable.bin"}));
}

TEST_F(ReplaceRegularFile, AnythingButARegularFileIsRefusedAndLeftAlone) {
    const fs::path fifo = directory_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(directory_.path() / "directory");
    fs::create_symlink("/dev/null", directory_.path() / "null");
    fs::create_symlink("fifo", directory_.path() / "to-fifo");
    fs::create_symlink("directory", directory_.path() / "to-directory");
    // Snapshot for checking afterwards that no refusal added or removed an entry.
    const std::vector<std::string> before = names();

    struct Case {
        std::string name;
        std::string refused;  // what the message names as not a regular file
    };
    // A plain entry is named alone; a link is named with where it leads, followed by a comma.
    const Case cases[] = {
        {"fifo", "fifo"},
        {"directory", "directory"},
        {"null", "null, which leads to /dev/null,"},
        {"to-fifo", "to-fifo, which leads to " + (directory_.path() / "fifo").string() + ","},
        {"to-directory", "to-directory, which leads to " + (directory_.path() / "directory").string() + ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = directory_.path() / c.name;
        const auto replaced = replaceRegularFile(target, newBytes());
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().step, ReplaceStep::ResolveTarget);
        EXPECT_EQ(replaced.error().message, "will not replace " + (directory_.path() / c.refused).string() +
                                                " as it is not a regular file");
    }
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(S_ISFIFO(statusOf(fifo).st_mode));
    EXPECT_TRUE(fs::is_directory(directory_.path() / "directory"));
    EXPECT_TRUE(fs::is_empty(directory_.path() / "directory"));
    EXPECT_EQ(fs::read_symlink(directory_.path() / "null"), "/dev/null");
    // /dev/null is still a character device, so the refusal through the null link did not replace
    // it.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ReplaceRegularFile, LinkLoopIsRefused) {
    // a and b lead to each other, so resolution fails with ELOOP and both links stay as they were.
    fs::create_symlink("b", directory_.path() / "a");
    fs::create_symlink("a", directory_.path() / "b");
    const auto replaced = replaceRegularFile(directory_.path() / "a", newBytes());
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, ReplaceStep::ResolveTarget);
    EXPECT_EQ(replaced.error().error, ELOOP);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavenmori::system
