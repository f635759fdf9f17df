#pragma once

// Raw connections to the link server, for tests of clients that do not follow the protocol.

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "upload/link_protocol.h"

namespace tavenmori::test {

inline constexpr int kRawReceiveTimeoutSeconds = 20;

// A connection to the Unix socket at `path` whose reads give up after kRawReceiveTimeoutSeconds; -1 when
// nothing accepts it.
inline int connectRaw(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{kRawReceiveTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return fd;
}

inline bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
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
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = connectRaw(path);
        if (fd < 0) {
            ::_exit(3);
        }
        sendAll(fd, link_protocol::encode(link_protocol::Hello{}));
        ::_exit(closedByServer(fd) ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavenmori::test
