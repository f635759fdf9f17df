#include "upload/library_device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/another_user.h"
#include "testing/temporary_directory.h"
#include "testing/upload_calls.h"
#include "upload/upload_sequence.h"

namespace tavenmori {
namespace {

namespace fs = std::filesystem;
using Log = test::CallLog;
using Kind = LinkLibraryProblem::Kind;
using test::announceLog;
using test::kBegin;
using test::kRelease;
using test::operator+;

// Packets of 120 and 5 bytes.
constexpr std::size_t kImageBytes = 125;

TimetableImage patternImage() {
    return test::patternImage(kImageBytes);
}

// The image bytes from `from` to `to`, one call each, and the call that closes their packet.
Log packet(std::size_t from, std::size_t to) {
    const TimetableImage image = patternImage();
    Log calls;
    for (std::size_t i = from; i < to; ++i) {
        calls.push_back("Send_1byteHexNumData(5," + std::to_string(image.bytes[i]) + ")");
    }
    calls.push_back("PackData()");
    return calls;
}

// An exchange of the recording library: it runs for one status call and then completes.
const Log kExchangeEnds = {"GetServerStatus()=0", "GetServerStatus()=1", "EndCommToApplet()",
                           "Get_SWData(zeroed)"};
const Log kAnnounce = announceLog(kImageBytes) + kExchangeEnds;
const Log kDataStart = {kBegin, "Send_1byteHexNumData(5,2)", "PackData()"};

UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {kind, 0, {}};
}

UploadOutcome refusedLibrary(LinkLibraryProblem problem) {
    return {.kind = UploadOutcome::Kind::ConnectFailed, .libraryProblem = std::move(problem)};
}

// Uploads through a device link library, with the recording library's log and settings in a directory of
// the test's own.
class LibraryDeviceLinkTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("RECORDING_LINK_LOG", log().c_str(), 1);
        for (const char* setting :
             {"RECORDING_LINK_CONNECT", "RECORDING_LINK_STATE", "RECORDING_LINK_REPLY"}) {
            ::unsetenv(setting);
        }
    }
    void TearDown() override { ::unsetenv("RECORDING_LINK_LOG"); }

    fs::path log() const { return directory_.path() / "calls.log"; }

    // Every call the recording library (or any library built from it) was given, in order.
    Log calls() const {
        Log lines;
        std::ifstream file(log(), std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static UploadOutcome upload(const std::string& library, UploadControl* control = nullptr) {
        LibraryDeviceLink link(library);
        return UploadSequence::run(patternImage(), kImageBytes, test::kUploadWindow, link, control);
    }

    // A copy of the recording library at `name` in the test's directory, with `mode`.
    std::string copyOfRecordingLibrary(const std::string& name, fs::perms mode) const {
        const fs::path copy = directory_.path() / name;
        fs::copy_file(TAVENMORI_RECORDING_LINK, copy);
        fs::permissions(copy, mode);
        return copy.string();
    }

    test::TemporaryDirectory directory_;
};

// The calls are those of the device link library's contract in its order, with this program's own
// departures: the reply is read after the data exchange too, and a busy link is disconnected.
TEST_F(LibraryDeviceLinkTest, CallsTheLibraryInTheUploadsOrderWithItsArguments) {
    const struct {
        const char* name;
        const char* setting;
        const char* value;
        UploadOutcome::Kind outcome;
        Log calls;
    } cases[] = {
        {"completed", nullptr, nullptr, UploadOutcome::Kind::Completed,
         kAnnounce + kDataStart + packet(0, 120) + packet(120, kImageBytes) + Log{"StartCommunication()"} +
             kExchangeEnds + kRelease},
        {"out of memory", "RECORDING_LINK_REPLY", "4552", UploadOutcome::Kind::DeviceOutOfMemory,
         kAnnounce + kRelease},
        {"busy",
         "RECORDING_LINK_STATE",
         "-1",
         UploadOutcome::Kind::LinkBusy,
         {"ConnectServer()", "GetCommunicationState()", "DisConnectServer()"}},
        {"connection refused",
         "RECORDING_LINK_CONNECT",
         "0",
         UploadOutcome::Kind::ConnectFailed,
         {"ConnectServer()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        if (c.setting != nullptr) {
            ::setenv(c.setting, c.value, 1);
        }
        EXPECT_EQ(upload(TAVENMORI_RECORDING_LINK), outcome(c.outcome));
        EXPECT_EQ(calls(), c.calls);
        if (c.setting != nullptr) {
            ::unsetenv(c.setting);
        }
    }
}

// Stopped while the image goes, the upload ends the exchange, frees the link and disconnects.
TEST_F(LibraryDeviceLinkTest, ACancelEndsTheExchangeFreesTheLinkAndDisconnects) {
    class CancelWhenSending : public UploadControl {
      public:
        void sending(std::optional<ExchangeProgress>) override { requestCancel(); }
    } control;
    EXPECT_EQ(upload(TAVENMORI_RECORDING_LINK, &control), outcome(UploadOutcome::Kind::Cancelled));
    EXPECT_EQ(calls(), kAnnounce + kDataStart + packet(0, 120) + Log{"EndCommToApplet()"} + kRelease);
}

TEST_F(LibraryDeviceLinkTest, ALibraryThatCannotBeLoadedIsAConnectFailureAndNothingIsCalled) {
    const fs::path text = directory_.path() / "text.so";
    std::ofstream(text) << "This text file is long enough for an ELF header, yet it is not a library.\n";
    fs::permissions(text, fs::perms(0644));
    const fs::path folder = directory_.path() / "folder.so";
    fs::create_directory(folder);
    const std::string missing = (directory_.path() / "missing.so").string();
    const fs::path shared = directory_.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0775));
    const std::string inShared = copyOfRecordingLibrary("shared/in-shared.so", fs::perms(0755));
    const fs::path sticky = directory_.path() / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777));
    const std::string inStickyFolder = (sticky / "text.so").string();
    fs::copy_file(text, inStickyFolder);

    const struct {
        const char* name;
        std::string path;
        LinkLibraryProblem problem;
    } cases[] = {
        {"relative path", "recording-link.so", {Kind::RelativePath, "recording-link.so"}},
        {"no file", missing, {.kind = Kind::CannotOpen, .path = missing, .error = ENOENT}},
        {"a directory", folder.string(), {Kind::NotARegularFile, folder.string()}},
        {"group may write",
         copyOfRecordingLibrary("group.so", fs::perms(0775)),
         {Kind::WritableByOthers, (directory_.path() / "group.so").string()}},
        {"others may write",
         copyOfRecordingLibrary("others.so", fs::perms(0757)),
         {Kind::WritableByOthers, (directory_.path() / "others.so").string()}},
        {"group may write to its folder",
         inShared,
         {.kind = Kind::UnguardedFolder, .path = inShared, .folder = shared.string()}},
        {"missing operations",
         TAVENMORI_INCOMPLETE_LINK,
         {.kind = Kind::MissingOperations,
          .path = TAVENMORI_INCOMPLETE_LINK,
          .missingOperations = {"PackData", "Get_SWData"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upload(c.path), refusedLibrary(c.problem));
    }

    // A sticky folder, as /tmp, keeps others from swapping files they do not own.
    for (const std::string& path : {text.string(), inStickyFolder}) {
        const UploadOutcome notALibrary = upload(path);
        ASSERT_TRUE(notALibrary.libraryProblem) << path;
        EXPECT_EQ(notALibrary.libraryProblem->kind, Kind::NotALibrary);
        EXPECT_EQ(notALibrary.libraryProblem->path, path);
        EXPECT_NE(notALibrary.libraryProblem->loaderText.find("ELF"), std::string::npos)
            << notALibrary.libraryProblem->loaderText;
        EXPECT_EQ(notALibrary.libraryProblem->loaderText.find(path), std::string::npos);
    }

    EXPECT_FALSE(fs::exists(log()));
}

TEST_F(LibraryDeviceLinkTest, ALibraryOfAnotherUserIsRefused) {
    if (!test::canActAsAnotherUser()) {
        GTEST_SKIP() << test::kNeedsAnotherUser;
    }
    const std::string library = copyOfRecordingLibrary("nobody.so", fs::perms(0755));
    ASSERT_EQ(::chown(library.c_str(), test::kNobodyUid, test::kNobodyGid), 0) << errno;
    EXPECT_EQ(upload(library),
              refusedLibrary({.kind = Kind::AnotherOwner, .path = library, .owner = test::kNobodyUid}));
    EXPECT_FALSE(fs::exists(log()));
}

// The library is loaded by the first connect, not before, and one that could not be loaded is tried again
// at the next; once loaded, it is the same library for every link of the process.
TEST_F(LibraryDeviceLinkTest, LoadsAtTheFirstConnectAndOnceForTheProcess) {
    const fs::path library = directory_.path() / "later.so";
    LibraryDeviceLink link(library.string());
    EXPECT_EQ(link.libraryProblem(), std::nullopt);
    EXPECT_EQ(link.ConnectServer(), 0);
    ASSERT_TRUE(link.libraryProblem());
    EXPECT_EQ(link.libraryProblem()->kind, Kind::CannotOpen);

    copyOfRecordingLibrary("later.so", fs::perms(0755));
    EXPECT_EQ(link.ConnectServer(), 1);
    EXPECT_EQ(link.libraryProblem(), std::nullopt);
    link.DisConnectServer();
    EXPECT_EQ(calls(), (Log{"ConnectServer()", "DisConnectServer()"}));

    const auto first = loadLinkLibrary(library.string());
    ASSERT_TRUE(first);
    fs::remove(library);
    const auto again = loadLinkLibrary(library.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), first.value());
}

}  // namespace
}  // namespace tavenmori
