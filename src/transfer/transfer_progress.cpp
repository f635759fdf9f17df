/*
 * Turns the stages a transfer reaches into TransferProgress values and the text shown for them.
 * TransferProgressControl maps each stage callback to one value and hands it to progressed();
 * SharedTransferProgress keeps the latest value under a mutex so that another thread can poll it,
 * and lets that thread give up a transfer that is still reading its files.
 */
#include "transfer/transfer_progress.h"

namespace tavenmori {

using Stage = TransferProgress::Stage;

std::string stageText(const TransferProgress& progress) {
    switch (progress.stage) {
        case Stage::Reading:
            // Before the first file is reported (done 0) the count is left out; done 3 of total 12
            // shows «（3 / 12）».
            return progress.done > 0 ? "時刻表を読んでいます（" + groupedCount(progress.done) + " / " +
                                           groupedCount(progress.total) + "）"
                                     : "時刻表を読んでいます";
        case Stage::Preparing:
            return "転送を準備しています";
        case Stage::Sending:
            return "送信中…";
        case Stage::Storing:
            return "Quorvelが時刻表を保存しています";
        case Stage::Finishing:
            return "転送を終えています";
    }
    return {};
}

std::string byteCountText(std::size_t done, std::size_t total) {
    return groupedCount(done) + " / " + groupedCount(total) + " バイト";
}

void TransferProgressControl::reading(std::size_t file, std::size_t files) {
    progressed({Stage::Reading, file, files});
}

void TransferProgressControl::preparing() {
    progressed({Stage::Preparing, 0, 0});
}

void TransferProgressControl::sending(std::optional<ExchangeProgress> image) {
    // Once storing() has been called, later turns of the wait would otherwise move the shown stage
    // back from Storing to Sending.
    if (storing_) {
        return;
    }
    progressed(image ? TransferProgress{Stage::Sending, image->received, image->total}
                     : TransferProgress{Stage::Sending, 0, 0});
}

void TransferProgressControl::storing() {
    storing_ = true;
    progressed({Stage::Storing, 0, 0});
}

void TransferProgressControl::finishing() {
    progressed({Stage::Finishing, 0, 0});
}

TransferProgress SharedTransferProgress::progress() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

bool SharedTransferProgress::abandonWhileReading() {
    requestCancel();
    const std::lock_guard lock(mutex_);
    // The stage is read under the same lock that progressed() writes under, so the transfer is
    // given up only if the worker's last report was still Reading.
    abandoned_ = progress_.stage == Stage::Reading;
    return abandoned_;
}

void SharedTransferProgress::progressed(const TransferProgress& progress) {
    const std::lock_guard lock(mutex_);
    if (abandoned_) {
        // Seen on this thread before its next look at the cancel, which then stops it.
        requestCancel();
    }
    progress_ = progress;
}

}  // namespace tavenmori
