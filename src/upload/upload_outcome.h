#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "upload/link_library_problem.h"

namespace tavenmori {

inline constexpr std::size_t kReplyShownBytes = 15;

struct UploadOutcome {
    // Cancelled: the user stopped the upload; the link was freed and the device keeps what it had.
    enum class Kind { ConnectFailed, LinkBusy, Completed, DeviceOutOfMemory, TransferFailed, Cancelled };

    Kind kind = Kind::ConnectFailed;
    // TransferFailed only: the status that ended the exchange, and the first kReplyShownBytes bytes of
    // the reply buffer exactly as they were (zero bytes included).
    std::int32_t status = 0;
    std::string reply;
    // ConnectFailed only: why the link did not connect, when it said.
    std::string detail = {};
    // ConnectFailed only: why the link's library could not be loaded, when that was the failure.
    std::optional<LinkLibraryProblem> libraryProblem = {};

    bool operator==(const UploadOutcome&) const = default;
};

}  // namespace tavenmori
