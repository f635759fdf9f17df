#pragma once

#include <cstddef>

#include "conversion/timetable_image.h"
#include "upload/device_link.h"
#include "upload/upload_control.h"
#include "upload/upload_outcome.h"

namespace tavenmori {

inline constexpr std::size_t kPacketBytes = 120;

class UploadSequence {
  public:
    // Sends the first `length` bytes of the image (1 to kImageCapacity) to the timetable applet in two
    // exchanges, the announce and the data, and tells how the upload ended. With a control it reports its
    // stages and heeds a cancel between calls to the link: it ends a started exchange, frees the link and
    // disconnects, whichever of them it had begun, and returns Cancelled.
    static UploadOutcome run(const TimetableImage& image, std::size_t length, WindowHandle window,
                             DeviceLink& link, UploadControl* control = nullptr);
};

}  // namespace tavenmori
