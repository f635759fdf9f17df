#include "timetable_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/temporary_directory.h"
#include "testing/upload_harness.h"

namespace tavenmori::emu {
namespace {

namespace fs = std::filesystem;
using test::readFile;

class TimetableStoreTest : public ::testing::Test {
  protected:
    fs::path dataDir() const { return directory_.path() / "data"; }

    test::TemporaryDirectory directory_;
};

TEST_F(TimetableStoreTest, KeepsThePreviousImageUnderItsNameWithoutFollowingALinkLeftInItsPlace) {
    const fs::path victim = directory_.path() / "victim";
    std::ofstream(victim) << "kept";
    ASSERT_TRUE(fs::create_directory(dataDir()));
    ASSERT_EQ(::chmod(dataDir().c_str(), 0700), 0);
    fs::create_symlink(victim, dataDir() / "timetable.prev.bin.tmp");
    fs::create_symlink(victim, dataDir() / "timetable.prev.bin");
    const auto store = TimetableStore::open(dataDir());
    ASSERT_TRUE(store) << store.error().reason;

    for (const auto& image : {test::workedExampleImage(), test::twoFileImage()}) {
        const auto stored = store.value().store(image);
        ASSERT_TRUE(stored) << stored.error().reason;
    }

    EXPECT_EQ(readFile(dataDir() / "timetable.bin"), test::twoFileImage());
    EXPECT_EQ(readFile(dataDir() / "timetable.prev.bin"), test::workedExampleImage());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dataDir() / "timetable.prev.bin")));
    EXPECT_EQ(readFile(victim), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_EQ(fs::status(dataDir() / "timetable.bin").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TimetableStoreTest, StoresInTheDirectoryItOpenedWhenAnotherTakesItsPath) {
    const auto store = TimetableStore::open(dataDir());
    ASSERT_TRUE(store) << store.error().reason;
    const fs::path movedAway = directory_.path() / "moved";
    const fs::path elsewhere = directory_.path() / "elsewhere";
    fs::rename(dataDir(), movedAway);
    ASSERT_TRUE(fs::create_directory(elsewhere));
    fs::create_directory_symlink(elsewhere, dataDir());

    const auto stored = store.value().store(test::workedExampleImage());

    ASSERT_TRUE(stored) << stored.error().reason;
    EXPECT_EQ(readFile(movedAway / "timetable.bin"), test::workedExampleImage());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace tavenmori::emu
