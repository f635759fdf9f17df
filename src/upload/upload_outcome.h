#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "upload/link_library_problem.h"
#include "upload/link_problem.h"

namespace tavenmori {

// The failure message's own text shows this much of the reply; its detail shows the whole reply.
inline constexpr std::size_t kReplyShownBytes = 15;

struct UploadOutcome {
    // Cancelled: the user stopped the upload before the device had taken the whole image; the link was
    // freed and the device's timetable is as it was.
    enum class Kind { ConnectFailed, LinkBusy, Completed, DeviceOutOfMemory, TransferFailed, Cancelled };

    Kind kind = Kind::ConnectFailed;
    // TransferFailed only: the status that ended the exchange, and the reply as Get_SWData gave it, up to
    // its first zero byte (at most kReplyBufferBytes - 1 bytes).
    std::int32_t status = 0;
    std::string reply{};
    // TransferFailed only: the device had taken every byte of the image, so it may have stored it.
    bool imageTaken = false;
    // ConnectFailed and TransferFailed: why the link failed, when it said.
    std::optional<LinkProblem> problem{};
    // ConnectFailed only: why the link's library could not be loaded, when that was the failure.
    std::optional<LinkLibraryProblem> libraryProblem{};

    bool operator==(const UploadOutcome&) const = default;
};

}  // namespace tavenmori
