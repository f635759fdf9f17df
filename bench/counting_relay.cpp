/*
 * Relays between a Unix socket it listens on and the link server's socket, on one background
 * thread that serves one connection at a time. A pipe is the stop signal: the destructor writes a
 * byte to it, and both the accept loop and the relay loop poll it beside their sockets, so they
 * return whether idle or mid-connection. The byte counts and the count of ended connections are
 * atomics, read from other threads while the relay writes them.
 */
#include "counting_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>

#include "system/unix_socket.h"

namespace tavenmori::bench {

namespace {

constexpr std::size_t kChunkBytes = 65536;

}  // namespace

CountingRelay::CountingRelay(std::string listenPath, std::string serverPath)
    : listenPath_(std::move(listenPath)), serverPath_(std::move(serverPath)) {
    const auto address = system::unixSocketAddress(listenPath_);
    int stopPipe[2];
    // On a bad path or a failed pipe the relay is left without a listening socket, so listening()
    // reports false and no thread starts.
    if (!address || ::pipe2(stopPipe, O_CLOEXEC) != 0) {
        return;
    }
    stopReader_.reset(stopPipe[0]);
    stopWriter_.reset(stopPipe[1]);
    system::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening ||
        ::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listening.get(), 8) != 0) {
        return;
    }
    listenFd_ = std::move(listening);
    thread_ = std::thread([this] { run(); });
}

CountingRelay::~CountingRelay() {
    if (thread_.joinable()) {
        const char stop = 0;
        // The write wakes the poll in run or relay; its byte is never read, so the pipe stays
        // readable and both loops return.
        [[maybe_unused]] const ssize_t written = ::write(stopWriter_.get(), &stop, 1);
        thread_.join();
    }
    // The socket file is removed only when this relay bound it.
    if (listenFd_) {
        ::unlink(listenPath_.c_str());
    }
}

bool CountingRelay::waitForEndedConnections(std::uint64_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ended_ < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CountingRelay::run() {
    for (;;) {
        pollfd waits[2] = {{listenFd_.get(), POLLIN, 0}, {stopReader_.get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[1].revents != 0) {
            return;
        }
        system::UniqueFd client(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            continue;
        }
        // A client whose server connection fails is closed at once but still counted as ended.
        if (const system::UniqueFd server = system::connectUnixSocket(serverPath_)) {
            relay(client.get(), server.get());
        }
        client.reset();
        // Counted after both sockets are closed, so a waiter sees all their bytes counted.
        ++ended_;
    }
}

void CountingRelay::relay(int client, int server) {
    std::uint8_t chunk[kChunkBytes];
    for (;;) {
        pollfd waits[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopReader_.get(), POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[2].revents != 0) {
            return;
        }
        for (int side = 0; side < 2; ++side) {
            if (waits[side].revents == 0) {
                continue;
            }
            const int from = side == 0 ? client : server;
            const int to = side == 0 ? server : client;
            const ssize_t count = ::recv(from, chunk, sizeof chunk, 0);
            // An interrupted recv skips this side for the round; the next poll reports it again.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // Zero bytes means that side closed; a failed read or write ends the connection too.
            if (count <= 0 || !system::writeAll(to, std::span(chunk, static_cast<std::size_t>(count)))) {
                return;
            }
            (side == 0 ? toServer_ : toClient_) += static_cast<std::uint64_t>(count);
        }
    }
}

}  // namespace tavenmori::bench
