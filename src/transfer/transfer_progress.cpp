#include "transfer/transfer_progress.h"

namespace tavenmori {

using Stage = TransferProgress::Stage;

TransferProgress SharedTransferProgress::progress() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

bool SharedTransferProgress::abandonWhileReading() {
    requestCancel();
    const std::lock_guard lock(mutex_);
    abandoned_ = progress_.stage == Stage::Reading;
    return abandoned_;
}

void SharedTransferProgress::set(const TransferProgress& progress) {
    const std::lock_guard lock(mutex_);
    if (abandoned_) {
        // Seen on this thread before its next look at the cancel, which then stops it.
        requestCancel();
    }
    progress_ = progress;
}

void SharedTransferProgress::reading(std::size_t file, std::size_t files) {
    set({Stage::Reading, file, files});
}

void SharedTransferProgress::preparing() {
    set({Stage::Preparing, 0, 0});
}

void SharedTransferProgress::sending(std::optional<ExchangeProgress> image) {
    set(image ? TransferProgress{Stage::Sending, image->received, image->total}
              : TransferProgress{Stage::Sending, 0, 0});
}

void SharedTransferProgress::storing() {
    set({Stage::Storing, 0, 0});
}

void SharedTransferProgress::finishing() {
    set({Stage::Finishing, 0, 0});
}

}  // namespace tavenmori
