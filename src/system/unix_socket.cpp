/*
 * Builds Unix domain socket addresses and connects stream sockets to them, leaving errno set on
 * failure.
 */
#include "system/unix_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tavenmori::system {

std::optional<sockaddr_un> unixSocketAddress(std::string_view path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps sun_path's last byte zero, since the limit is one short of its
    // size.
    if (path.empty() || path.size() > kMaxUnixSocketPathBytes) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

UniqueFd connectUnixSocket(std::string_view path, int flags) {
    const auto address = unixSocketAddress(path);
    if (!address) {
        // errno is set here because no system call has failed yet.
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
    if (fd && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        // errno is saved because closing the socket may overwrite it.
        const int error = errno;
        fd.reset();
        errno = error;
    }
    return fd;
}

}  // namespace tavenmori::system
