#pragma once

#include <string>

#include "common/result.h"
#include "system/file_descriptor.h"

namespace tavenmori::emu {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitAlreadyRunning = 3;

// Beside the socket "<socket>.lock": its lock is held by the one server that listens there.
inline constexpr const char* kLockFileSuffix = ".lock";

struct ListenError {
    int exitCode = kExitFailure;
    std::string message;
};

struct ListeningSocket {
    system::UniqueFd socket;  // listening and non-blocking
    system::UniqueFd lock;    // to be held for as long as the server serves
};

// A listening Unix domain socket at `path`, non-blocking, mode 0600, in a directory that only this user
// can enter: the directory is created 0700 when missing, and refused when it is not this user's own and
// private. A server that holds the socket's lock file or answers at `path` is refused
// (kExitAlreadyRunning); a stale socket file that nobody listens on is replaced, under the lock, so
// that of servers started together exactly one listens.
Result<ListeningSocket, ListenError> openListeningSocket(const std::string& path);

}  // namespace tavenmori::emu
