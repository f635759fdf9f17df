#pragma once

#include <atomic>
#include <optional>

#include "upload/device_link.h"

namespace tavenmori {

// Lets whoever started an upload follow it and stop it. The upload calls the hooks on its own thread as
// it reaches each stage; a cancel may be asked for from any thread and is heeded between calls to the
// link, so the link is still used by one thread only.
class UploadControl {
  public:
    virtual ~UploadControl() = default;

    void requestCancel() noexcept { cancelRequested_.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const noexcept { return cancelRequested_.load(std::memory_order_relaxed); }

    // Connecting, taking the link and announcing the image.
    virtual void preparing() {}
    // While the image is sent, again on every turn of the wait: the image bytes the device has taken of the
    // image's length, when the link can tell.
    virtual void sending(std::optional<ExchangeProgress> /*image*/) {}
    // The device has taken every byte of the image and is storing it: from here on a cancel is not heeded,
    // and the upload waits for the device's answer within the link's bounds.
    virtual void storing() {}
    // The image is through: the reply is read and the link freed; a cancel comes too late from here on.
    virtual void finishing() {}

  private:
    std::atomic<bool> cancelRequested_{false};
};

}  // namespace tavenmori
