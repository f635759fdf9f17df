#pragma once

// Raw connections to the link server, for tests of clients that do not follow the protocol.

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "system/file_descriptor.h"
#include "system/unix_socket.h"
#include "testing/another_user.h"
#include "upload/link_protocol.h"

namespace tavenmori::test {

inline constexpr int kRawReceiveTimeoutSeconds = 20;

// A connection to the Unix socket at `path` whose reads give up after kRawReceiveTimeoutSeconds; empty
// when nothing accepts it.
inline system::UniqueFd connectRaw(const std::string& path) {
    system::UniqueFd fd = system::connectUnixSocket(path);
    if (fd) {
        timeval timeout{kRawReceiveTimeoutSeconds, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    return fd;
}

// Reads until the server closes the connection; false when it is still open after the receive timeout.
inline bool closedByServer(int fd) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

// Connects as the user nobody from a child process and says hello: whether the server closed that
// connection. Needs root, to take the other user id.
inline bool refusedAsAnotherUser(const std::string& path) {
    AnotherUser nobody([&path] {
        const system::UniqueFd fd = connectRaw(path);
        if (!fd) {
            return 3;
        }
        system::writeAll(fd.get(), link_protocol::encode(link_protocol::Hello{}));
        return closedByServer(fd.get()) ? 0 : 1;
    });
    return nobody.wait() == 0;
}

}  // namespace tavenmori::test
