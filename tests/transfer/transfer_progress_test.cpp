/*
 * Checks the progress state that a transfer reports into and that a watcher on another thread
 * reads, along with the text shown for it. The cases call SharedTransferProgress's reporting
 * methods in the order a transfer would, and each report replaces the stage and the counts. The
 * cancel flag is kept apart from the stage. Abandoning during reading requests a cancel whether or
 * not it is still reading, and its result tells the two cases apart. stageText and byteCountText
 * turn a snapshot into the dialog's wording, grouping counts by thousands.
 */
#include "transfer/transfer_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavenmori {
namespace {

using Stage = TransferProgress::Stage;

// What a watcher on another thread sees after each report.
TEST(SharedTransferProgress, KeepsTheLatestReport) {
    // A fresh object reports Reading with zero counts before any report arrives.
    SharedTransferProgress shared;
    EXPECT_EQ(shared.progress(), (TransferProgress{Stage::Reading, 0, 0}));
    const struct {
        const char* report;
        std::function<void()> make;
        TransferProgress seen;
    } cases[] = {
        {"reading 2 of 5", [&] { shared.reading(2, 5); }, {Stage::Reading, 2, 5}},
        {"preparing", [&] { shared.preparing(); }, {Stage::Preparing, 0, 0}},
        {"sending, the link cannot tell", [&] { shared.sending(std::nullopt); }, {Stage::Sending, 0, 0}},
        {"sending 300 of 20001",
         [&] {
             // Sending with known counts copies the bytes done and the total into the snapshot.
             shared.sending(ExchangeProgress{300, 20001});
         },
         {Stage::Sending, 300, 20001}},
        {"storing", [&] { shared.storing(); }, {Stage::Storing, 0, 0}},
        {"the wait turning on while the device stores",
         [&] {
             // Once every byte is sent (20,001 of 20,001), the sending report shows Storing with
             // zero counts instead of Sending.
             shared.sending(ExchangeProgress{20001, 20001});
         },
         {Stage::Storing, 0, 0}},
        {"finishing", [&] { shared.finishing(); }, {Stage::Finishing, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        c.make();
        EXPECT_EQ(shared.progress(), c.seen);
    }
    // Cancel is off until it is requested, and no progress report sets it.
    EXPECT_FALSE(shared.cancelRequested());
    shared.requestCancel();
    EXPECT_TRUE(shared.cancelRequested());
}

}  // namespace
}  // namespace tavenmori

namespace tavenmori {
namespace {

// Given up while reading, a transfer cancels itself as it reaches the link; given up later, it is only
// cancelled and ends by itself.
TEST(SharedTransferProgress, AbandonedWhileReadingNeverReachesTheLink) {
    // Abandoned while reading: the call returns true, and the next report of preparing finds the
    // cancel already requested.
    SharedTransferProgress reading;
    reading.reading(1, 2);
    EXPECT_TRUE(reading.abandonWhileReading());
    reading.preparing();
    EXPECT_TRUE(reading.cancelRequested());

    // Abandoned after reading ended: the call returns false but still requests the cancel.
    SharedTransferProgress sending;
    sending.preparing();
    EXPECT_FALSE(sending.abandonWhileReading());
    EXPECT_TRUE(sending.cancelRequested());
}

TEST(TransferProgressText, NamesEachStageAndGroupsTheCounts) {
    const struct {
        TransferProgress progress;
        std::string text;
    } cases[] = {
        {{Stage::Reading, 0, 3}, "時刻表を読んでいます"},
        {{Stage::Reading, 2, 1234}, "時刻表を読んでいます（2 / 1,234）"},
        {{Stage::Preparing, 0, 0}, "転送を準備しています"},
        {{Stage::Sending, 300, 20001}, "送信中…"},
        {{Stage::Storing, 0, 0}, "Quorvelが時刻表を保存しています"},
        {{Stage::Finishing, 0, 0}, "転送を終えています"},
    };
    for (const auto& c : cases) {
        // Reading shows counts only once some file is done (0 of 3 shows none), and Sending shows
        // none whatever its counts.
        EXPECT_EQ(stageText(c.progress), c.text);
    }
    // Byte counts are grouped by thousands: 6720 becomes 6,720 and 1000000 becomes 1,000,000.
    EXPECT_EQ(byteCountText(0, 125), "0 / 125 バイト");
    EXPECT_EQ(byteCountText(6720, 20001), "6,720 / 20,001 バイト");
    EXPECT_EQ(byteCountText(999, 1000000), "999 / 1,000,000 バイト");
}

}  // namespace
}  // namespace tavenmori
