#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "common/grouped_count.h"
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

// What a person reads of a transfer's progress, in the words of the window's progress dialog, which
// `tavenmori-cli send` shows on a terminal too.
std::string stageText(const TransferProgress& progress);
// «6,720 / 20,001 バイト»: the image bytes the device has taken of the image's.
std::string byteCountText(std::size_t done, std::size_t total);
// What is shown once a stop was asked for, until the transfer has stopped or is past stopping.
inline constexpr std::string_view kStoppingText = "中止しています…";

// A control that turns each stage its transfer reaches into a TransferProgress, for whoever shows it.
class TransferProgressControl : public TransferControl {
  public:
    void reading(std::size_t file, std::size_t files) override;
    void preparing() override;
    void sending(std::optional<ExchangeProgress> image) override;
    void storing() override;
    void finishing() override;

  protected:
    // On the transfer's thread, at every stage and on every turn of the wait while the image is sent.
    virtual void progressed(const TransferProgress& progress) = 0;

  private:
    // The wait goes on turning while the device stores the image: it is no longer sending.
    bool storing_ = false;
};

// A control that keeps where its transfer has got, for another thread to look at whenever it likes.
class SharedTransferProgress : public TransferProgressControl {
  public:
    TransferProgress progress() const;

    // Cancels the transfer and, when it is still reading the listed files, gives it up: it will not touch
    // the link afterwards, whenever its read returns (it cancels itself as it reaches the link). Whether
    // it was given up; otherwise it ends by itself, soon, as a cancelled transfer does.
    bool abandonWhileReading();

  protected:
    void progressed(const TransferProgress& progress) override;

  private:
    mutable std::mutex mutex_;
    TransferProgress progress_;
    bool abandoned_ = false;
};

}  // namespace tavenmori
