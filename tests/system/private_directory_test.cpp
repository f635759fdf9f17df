/*
 * Tests openPrivateDirectory, which creates missing directories as 0700 or opens an existing one,
 * and refuses directories that others can write, links, files and another user's directories. It
 * also tests the pure checks fileTrust and guardsItsEntries, which get stat structures built by
 * statusOf rather than real files. Cases that need a chown to another user run only when
 * test::canActAsAnotherUser allows it.
 */
#include "system/private_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/another_user.h"
#include "support/temporary_directory.h"

namespace tavenmori::system {
namespace {

namespace fs = std::filesystem;

// chmod after creating the directory, so the umask cannot trim the mode.
void directoryWithMode(const fs::path& path, mode_t mode) {
    ASSERT_TRUE(fs::create_directory(path));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class PrivateDirectory : public ::testing::Test {
  protected:
    test::TemporaryDirectory directory_;
};

TEST_F(PrivateDirectory, CreatesWhatIsMissingOnlyForThisUserWhateverTheUmask) {
    const fs::path path = directory_.path() / "a" / "b";
    // With umask 0 nothing is taken off what the call asks for, yet both created directories still
    // come out owner-only.
    const mode_t previousMask = ::umask(0);
    const auto opened = openPrivateDirectory(path, "data directory");
    ::umask(previousMask);

    ASSERT_TRUE(opened) << opened.error().message;
    for (const fs::path& created : {directory_.path() / "a", path}) {
        EXPECT_EQ(fs::status(created).permissions(), fs::perms::owner_all) << created;
    }
    // The descriptor is the directory's.
    struct stat byDescriptor {};
    struct stat byPath {};
    ASSERT_EQ(::fstat(opened.value().get(), &byDescriptor), 0);
    ASSERT_EQ(::stat(path.c_str(), &byPath), 0);
    // The same inode shows the returned descriptor refers to the directory at path.
    EXPECT_EQ(byDescriptor.st_ino, byPath.st_ino);
}

TEST_F(PrivateDirectory, TakesAnExistingDirectoryOthersMayReadButNotWrite) {
    // 0755 lets others read and enter but not write, which is accepted.
    ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
    EXPECT_TRUE(openPrivateDirectory(directory_.path(), "data directory"));
}

TEST_F(PrivateDirectory, RefusesWhatIsNotThisUsersOwnPrivateDirectory) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& path);
        const char* complaint;
        bool needsAnotherUser = false;
    };
    const Case cases[] = {
        {"others may write", [](const fs::path& path) { directoryWithMode(path, 0777); },
         "may be written by others"},
        {"its group may write", [](const fs::path& path) { directoryWithMode(path, 0770); },
         "may be written by others"},
        {"a link to a private directory",
         [](const fs::path& path) {
             directoryWithMode(path.string() + ".target", 0700);
             fs::create_directory_symlink(path.string() + ".target", path);
         },
         "is not a directory"},
        {"a file", [](const fs::path& path) { std::ofstream(path) << "x"; }, "is not a directory"},
        {"another user's",
         [](const fs::path& path) {
             directoryWithMode(path, 0700);
             ASSERT_EQ(::chown(path.c_str(), test::kNobodyUid, test::kNobodyGid), 0);
         },
         "belongs to another user", true},
    };
    // Each case gets its own numbered path, so what one case made cannot affect the next.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsAnotherUser && !test::canActAsAnotherUser()) {
            continue;
        }
        const fs::path path = directory_.path() / std::to_string(++number);
        c.make(path);
        const auto opened = openPrivateDirectory(path, "socket directory");
        ASSERT_FALSE(opened);
        // The message starts with the label given to the call, then the path, then the complaint.
        EXPECT_TRUE(
            opened.error().message.starts_with("socket directory " + path.string() + " " + c.complaint))
            << opened.error().message;
    }
}

// Sets only the file type bits, the permissions and the owner; every other field is zero.
struct stat statusOf(mode_t type, uid_t owner, mode_t permissions) {
    struct stat status {};
    status.st_mode = type | permissions;
    status.st_uid = owner;
    return status;
}

// Code to run is trusted as far as this user's own files: this user's or root's, written by nobody else.
TEST(FileTrust, TakesOnlyRegularFilesOfThisUserOrRootThatOnlyTheyMayWrite) {
    const uid_t self = ::geteuid();
    // Differs from self in both cases: 1001 when running as root, otherwise one above self.
    const uid_t other = self == 0 ? 1001 : self + 1;
    const struct {
        struct stat status;
        FileTrust trust;
    } cases[] = {
        {statusOf(S_IFREG, self, 0755), FileTrust::Trusted},
        {statusOf(S_IFREG, 0, 0644), FileTrust::Trusted},
        {statusOf(S_IFREG, other, 0755), FileTrust::AnotherOwner},
        {statusOf(S_IFREG, self, 0775), FileTrust::WritableByOthers},
        {statusOf(S_IFREG, 0, 0646), FileTrust::WritableByOthers},
        {statusOf(S_IFDIR, self, 0755), FileTrust::NotARegularFile},
        {statusOf(S_IFIFO, self, 0600), FileTrust::NotARegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status.st_mode) + " of uid " + std::to_string(c.status.st_uid));
        EXPECT_EQ(fileTrust(c.status), c.trust);
    }
}

TEST(GuardsItsEntries, TakesAFolderOnlyItsOwnersMayChangeOrAStickyOne) {
    const uid_t self = ::geteuid();
    const uid_t other = self == 0 ? 1001 : self + 1;
    EXPECT_TRUE(guardsItsEntries(statusOf(S_IFDIR, self, 0755)));
    EXPECT_TRUE(guardsItsEntries(statusOf(S_IFDIR, 0, 0755)));
    // With the sticky bit, others may add entries but not remove or rename other users' entries,
    // so the directory counts as guarding them; 0777 without it does not.
    EXPECT_TRUE(guardsItsEntries(statusOf(S_IFDIR, 0, 01777)));
    EXPECT_FALSE(guardsItsEntries(statusOf(S_IFDIR, 0, 0777)));
    EXPECT_FALSE(guardsItsEntries(statusOf(S_IFDIR, self, 0775)));
    EXPECT_FALSE(guardsItsEntries(statusOf(S_IFDIR, other, 0755)));
    // A link is refused whatever its mode.
    EXPECT_FALSE(guardsItsEntries(statusOf(S_IFLNK, self, 0777)));
}

}  // namespace
}  // namespace tavenmori::system
