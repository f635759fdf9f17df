#pragma once

#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "system/file_descriptor.h"

namespace tavenmori::system {

// The longest path a Unix domain socket address holds, without its terminating zero.
inline constexpr std::size_t kMaxUnixSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// The address of the Unix domain socket at `path`; nothing when the path is empty or longer than
// kMaxUnixSocketPathBytes, rather than a cut one that names another file.
std::optional<sockaddr_un> unixSocketAddress(std::string_view path);

// A stream socket connected to the Unix domain socket at `path`, made close-on-exec and with `flags`
// (such as SOCK_NONBLOCK). An empty UniqueFd, with errno set, when that fails.
UniqueFd connectUnixSocket(std::string_view path, int flags = 0);

}  // namespace tavenmori::system
