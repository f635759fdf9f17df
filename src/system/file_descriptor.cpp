/*
 * Closes owned descriptors and writes whole buffers, carrying on after short and interrupted
 * writes. writeAll sends through send with MSG_NOSIGNAL and falls back to write when the
 * descriptor is not a socket.
 */
#include "system/file_descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "system/write_loop.h"

namespace tavenmori::system {

namespace {

// A peer that went away is an error value here, not a signal that ends the program.
ssize_t writeWithoutSigpipe(int fd, const void* bytes, std::size_t count) {
    const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
    // send refuses anything but a socket with ENOTSOCK, so those descriptors go through plain
    // write.
    if (sent < 0 && errno == ENOTSOCK) {
        return ::write(fd, bytes, count);
    }
    return sent;
}

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool UniqueFd::close() {
    // release empties this object before the close, so the descriptor is closed once even when
    // close fails.
    return ::close(release()) == 0;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    return writeAllThrough(writeWithoutSigpipe, fd, bytes);
}

bool writeAllThrough(WriteCall write, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        // A write that moves nothing would loop forever, so it is reported as EIO.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace tavenmori::system
