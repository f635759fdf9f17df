// quorvel-emu given directories that other users may reach into: it never writes through their links,
// and it refuses to start in a directory that is not its user's own and private.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/upload_harness.h"
#include "support/another_user.h"
#include "support/fixtures.h"

namespace tavenmori {
namespace {

namespace fs = std::filesystem;
using Kind = UploadOutcome::Kind;
using test::EmulatorProcess;

// The silence bound given to each SocketDeviceLink in these uploads.
constexpr std::chrono::milliseconds kSilenceBound{2000};
// The exit code expected when the server refuses a directory it does not consider private.
constexpr int kExitFailure = 1;

class SharedDirectories : public test::EmulatorTest {
  protected:
    // Runs in place of the fixture's own SetUp and only loosens the mode of the shared test
    // directory.
    void SetUp() override {
        // Other users must be able to reach the directories a test shares with them.
        ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
    }

    // Creates the directory, then sets its mode exactly with chmod so the umask cannot alter it,
    // and can hand it to the nobody user and group.
    static void makeDirectory(const fs::path& path, mode_t mode, bool ownedByAnotherUser) {
        ASSERT_TRUE(fs::create_directories(path));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (ownedByAnotherUser) {
            ASSERT_EQ(::chown(path.c_str(), test::kNobodyUid, test::kNobodyGid), 0);
        }
    }

    static mode_t modeOf(const fs::path& path) {
        struct stat status {};
        // lstat reports the link itself rather than its target, and masking with 07777 keeps only
        // permission and special bits, with 0 meaning the path could not be read.
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

TEST_F(SharedDirectories, AnotherUsersLinkInADataDirectoryOthersMayWriteIsNeverWrittenThrough) {
    if (!test::canActAsAnotherUser()) {
        GTEST_SKIP() << test::kNeedsAnotherUser;
    }
    // The data directory is open to every user, and the server is expected to refuse it with exit
    // code 1.
    makeDirectory(dataDir(), 0777, false);
    const fs::path victim = directory_.path() / "victim";
    const std::string victimText = "this user's own file\n";
    std::ofstream(victim) << victimText;
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);

    // Another user keeps planting a link to the victim where the previous image is staged.
    const std::string planted = (dataDir() / "timetable.prev.bin.tmp").string();
    test::AnotherUser attacker([&planted, &victim] {
        for (;;) {
            // Fails while the last link planted is still there: the attacker just tries again.
            [[maybe_unused]] const int tried = ::symlink(victim.c_str(), planted.c_str());
        }
        return 0;
    });
    // The other user's process must be running before the server starts, so that a link may
    // already be waiting at the staging path.
    ASSERT_TRUE(attacker.forked());

    EmulatorProcess server({"--socket", socketPath(), "--data-dir", dataDir().string()}, socketPath(),
                           directory_.path() / "emu.log");
    const std::vector<std::vector<std::uint8_t>> images = {test::workedExampleImage(), test::twoFileImage()};
    // Uploads run only while the server reports it started; if it refuses the directory the loop
    // does nothing, and the checks below must hold either way.
    for (int upload = 0; server.started() && upload < 40; ++upload) {
        // Alternating the two images means each store after the first has a previous image to
        // stage.
        const auto& image = images[static_cast<std::size_t>(upload) % images.size()];
        SocketDeviceLink link(socketPath(), kSilenceBound);
        ASSERT_EQ(
            UploadSequence::run(test::asTimetableImage(image), image.size(), test::kTestWindow, link).kind,
            Kind::Completed);
    }
    // The exit code is read before stop(), so it shows how the server ended on its own.
    const auto code = server.exitCode(std::chrono::seconds(0));
    server.stop();

    // The file behind the link must keep both its text and its 0600 mode.
    EXPECT_EQ(test::readFile(victim), std::vector<std::uint8_t>(victimText.begin(), victimText.end()));
    EXPECT_EQ(modeOf(victim), 0600U);
    EXPECT_EQ(code, std::optional<int>(kExitFailure));
    EXPECT_NE(server.output().find("data directory " + dataDir().string() + " may be written by others"),
              std::string::npos)
        << server.output();
}

// One directory the server must refuse, which is the socket directory or the data directory, with
// the mode and owner to give it and the complaint expected in the log.
struct DirectoryCase {
    const char* name;
    bool socketDirectory;  // otherwise the data directory
    mode_t mode;
    bool ownedByAnotherUser;
    const char* complaint;
};

// Group write (0770) counts as written by others, and the socket directory owned by another user
// has mode 0755, so ownership alone triggers the refusal.
const DirectoryCase kDirectories[] = {
    {"DataDirectoryOthersMayWrite", false, 0777, false, "may be written by others"},
    {"DataDirectoryItsGroupMayWrite", false, 0770, false, "may be written by others"},
    {"DataDirectoryOfAnotherUser", false, 0700, true, "belongs to another user"},
    {"SocketDirectoryOthersMayWrite", true, 0777, false, "may be written by others"},
    {"SocketDirectoryOfAnotherUser", true, 0755, true, "belongs to another user"},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const DirectoryCase& directory, std::ostream* out) {
    *out << directory.name;
}

class DirectoryNotPrivate : public SharedDirectories, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryNotPrivate, RefusesToStartAndLeavesItAsItWas) {
    const DirectoryCase& directory = GetParam();
    // Only the cases that chown to another user need that ability.
    if (directory.ownedByAnotherUser && !test::canActAsAnotherUser()) {
        GTEST_SKIP() << test::kNeedsAnotherUser;
    }
    const fs::path socketDirectory = fs::path(socketPath()).parent_path();
    const fs::path refused = directory.socketDirectory ? socketDirectory : dataDir();
    makeDirectory(refused, directory.mode, directory.ownedByAnotherUser);
    const fs::path log = directory_.path() / "emu.log";

    const auto code =
        EmulatorProcess::runToExit({"--socket", socketPath(), "--data-dir", dataDir().string()}, log);

    EXPECT_EQ(code, std::optional<int>(kExitFailure));
    const std::vector<std::uint8_t> logged = test::readFile(log);
    const std::string output(logged.begin(), logged.end());
    const std::string what = directory.socketDirectory ? "socket directory " : "data directory ";
    // The log line is the kind of directory, its path, then the complaint.
    EXPECT_NE(output.find(what + refused.string() + " " + directory.complaint), std::string::npos) << output;
    // A refusal must leave the directory empty, its mode untouched and no socket file behind.
    EXPECT_TRUE(fs::is_empty(refused));
    EXPECT_EQ(modeOf(refused), directory.mode);
    EXPECT_FALSE(fs::exists(socketPath()));
}

// Each instantiated test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Directories, DirectoryNotPrivate, ::testing::ValuesIn(kDirectories),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavenmori
