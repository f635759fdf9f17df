#include "transfer/transfer_progress.h"

namespace tavenmori {

using Stage = TransferProgress::Stage;

TransferProgress SharedTransferProgress::progress() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

void SharedTransferProgress::set(const TransferProgress& progress) {
    const std::lock_guard lock(mutex_);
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
