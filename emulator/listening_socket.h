#pragma once

#include <string>

#include "common/result.h"
#include "system/file_descriptor.h"

namespace tavenmori::emu {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitAlreadyRunning = 3;

struct ListenError {
    int exitCode = kExitFailure;
    std::string message;
};

// A listening Unix domain socket at `path`, non-blocking, mode 0600, in a directory that only this user
// can enter: the directory is created 0700 when missing, and refused when it belongs to another user or
// others may write to it. A live server at `path` is refused (kExitAlreadyRunning); a stale socket file
// that nobody listens on is replaced.
Result<system::UniqueFd, ListenError> openListeningSocket(const std::string& path);

}  // namespace tavenmori::emu
