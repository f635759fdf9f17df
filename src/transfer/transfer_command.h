#pragma once

#include <cstddef>
#include <optional>

#include "transfer/transfer_list.h"
#include "transfer/transfer_message.h"
#include "upload/device_link.h"
#include "upload/upload_control.h"

namespace tavenmori {

// Shows a message box; the window gives real ones, its tests their own.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void show(const TransferMessage& message) = 0;
};

// Lets whoever started a transfer follow it and stop it, as UploadControl does for the upload; reading the
// files comes first. A cancel heeded while reading stops before the link is touched.
class TransferControl : public UploadControl {
  public:
    // Before the listed file `file` (counted from 1) of `files` is read.
    virtual void reading(std::size_t /*file*/, std::size_t /*files*/) {}
};

struct TransferReport {
    TransferMessage message;
    bool completed = false;
    // The list entry whose file kept the image from being built, when one did.
    std::optional<std::size_t> failedEntry{};
};

// What the transfer button does: reads every listed file, packs them into one image, uploads it and
// returns the one message that tells the outcome; nothing for an empty list. A list that makes no image is
// then checked whole, so that its message tells every problem known of it. A control follows it and may
// cancel it; it may run on any one thread, which then owns the link.
std::optional<TransferReport> transferTimetables(const TransferList& list, WindowHandle window,
                                                 DeviceLink& link, TransferControl* control = nullptr);

// The report of a transfer of `files` files that ended before its upload began: cancelled, or failed when
// the worker that ran it broke down.
TransferReport transferEndedEarly(UploadOutcome::Kind kind, std::size_t files, const DeviceLink& link);

}  // namespace tavenmori
