#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

#include "transfer/transfer_command.h"

namespace tavenmori {

// Where a transfer has got, as it is shown.
struct TransferProgress {
    // Storing: the device has the whole image and is storing it; a stop asked for now changes nothing.
    enum class Stage { Reading, Preparing, Sending, Storing, Finishing };

    Stage stage = Stage::Reading;
    // Reading: the file being read, counted from 1, of the files listed. Sending: the image bytes the
    // device has taken of the image's; both 0 while the link cannot tell.
    std::size_t done = 0;
    std::size_t total = 0;

    bool operator==(const TransferProgress&) const = default;
};

// A control that keeps where its transfer has got, for another thread to look at whenever it likes.
class SharedTransferProgress : public TransferControl {
  public:
    TransferProgress progress() const;

    // Cancels the transfer and, when it is still reading the listed files, gives it up: it will not touch
    // the link afterwards, whenever its read returns (it cancels itself as it reaches the link). Whether
    // it was given up; otherwise it ends by itself, soon, as a cancelled transfer does.
    bool abandonWhileReading();

    void reading(std::size_t file, std::size_t files) override;
    void preparing() override;
    void sending(std::optional<ExchangeProgress> image) override;
    void storing() override;
    void finishing() override;

  private:
    void set(const TransferProgress& progress);

    mutable std::mutex mutex_;
    TransferProgress progress_;
    bool abandoned_ = false;
};

}  // namespace tavenmori
