/*
 * Exercises the emulator's TimetableStore on real directories. It checks that the image before the
 * current one is kept under the previous name without following symlinks planted there. It also
 * checks that writes go to the directory the store opened even after that path is taken over. The
 * store calls a callback at each StoreStep; a forked child stores with a callback that raises
 * SIGKILL at a chosen step. The parent then reopens the directory and checks which whole images
 * sit under "timetable.bin" and "timetable.prev.bin" and that no other entry remains.
 */
#include "timetable_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

// Symlinks to victim are planted at both the kept name and the previous name. After two stores,
// the previous name must be a regular file holding the first image, victim must still read "kept",
// and the current file must be owner read-write only.
TEST_F(TimetableStoreTest, KeepsThePreviousImageUnderItsNameWithoutFollowingALinkLeftInItsPlace) {
    const fs::path victim = directory_.path() / "victim";
    std::ofstream(victim) << "kept";
    ASSERT_TRUE(fs::create_directory(dataDir()));
    ASSERT_EQ(::chmod(dataDir().c_str(), 0700), 0);
    fs::create_symlink(victim, dataDir() / TimetableStore::kKeptName);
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

// The store's directory is renamed away and a symlink to an empty directory is put at its old
// path. The image must land in the renamed directory, and the one now reached through the path
// must stay empty.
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

// The step at which the child below is killed.
StoreStep killAt = StoreStep::Staged;

// This is called at every step. SIGKILL ends the process at once, with no destructors or cleanup,
// so the directory is left as a crash would leave it. killAt is a global because the callback
// receives only the step.
void killAtTheChosenStep(StoreStep step) {
    if (step == killAt) {
        ::raise(SIGKILL);
    }
}

// A store killed at any of its steps leaves a whole image under the current name and the one before it
// under the previous name (or none); once opened again, nothing staged is left over and the previous
// name holds the image before the current one.
TEST_F(TimetableStoreTest, KilledAtAnyStepLeavesWholeImagesInOrderOnceOpenedAgain) {
    const std::vector<std::uint8_t> older = test::workedExampleImage();
    const std::vector<std::uint8_t> old = test::twoFileImage();
    std::vector<std::uint8_t> fresh = old;
    // Fresh has the same length as old and differs only in its last byte, so only a full byte
    // comparison tells the two apart.
    fresh.back() ^= 0x01;
    for (const bool hadPrevious : {false, true}) {
        for (const StoreStep step :
             {StoreStep::Staged, StoreStep::Kept, StoreStep::Committed, StoreStep::PreviousMoved}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (hadPrevious ? " over two" : " over one"));
            test::TemporaryDirectory directory;
            const fs::path data = directory.path() / "data";
            {
                const auto store = TimetableStore::open(data);
                ASSERT_TRUE(store) << store.error().reason;
                if (hadPrevious) {
                    ASSERT_TRUE(store.value().store(older));
                }
                ASSERT_TRUE(store.value().store(old));
            }
            // This is set before fork so the child's copy of the global holds the step.
            killAt = step;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const auto store = TimetableStore::open(data);
                if (store) {
                    [[maybe_unused]] const auto stored = store.value().store(fresh, killAtTheChosenStep);
                }
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed at the step";

            const auto reopened = TimetableStore::open(data);
            ASSERT_TRUE(reopened) << reopened.error().reason;
            const auto current = readFile(data / "timetable.bin");
            // Whatever step the kill hit, the current name holds one whole image, old or fresh.
            ASSERT_TRUE(current == old || current == fresh);
            if (current == fresh) {
                EXPECT_EQ(readFile(data / "timetable.prev.bin"), old);
            } else if (hadPrevious) {
                EXPECT_EQ(readFile(data / "timetable.prev.bin"), older);
            } else {
                EXPECT_FALSE(fs::exists(data / "timetable.prev.bin"));
            }
            // Reopening must have cleared any staged or kept file, so only the expected names are
            // listed.
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(data)) {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected = {"timetable.bin"};
            if (current == fresh || hadPrevious) {
                expected.push_back("timetable.prev.bin");
            }
            EXPECT_EQ(names, expected);
        }
    }
}

}  // namespace
}  // namespace tavenmori::emu
