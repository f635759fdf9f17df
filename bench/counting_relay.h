#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "system/file_descriptor.h"

namespace tavenmori::bench {

// Listens on a Unix socket of its own and passes every connection on to the link server's socket,
// counting the bytes that cross it each way: what the link really puts on the wire.
class CountingRelay {
  public:
    CountingRelay(std::string listenPath, std::string serverPath);
    ~CountingRelay();
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;

    bool listening() const { return listenFd_.valid(); }
    const std::string& path() const { return listenPath_; }

    std::uint64_t bytesToServer() const { return toServer_; }
    std::uint64_t bytesToClient() const { return toClient_; }
    // Waits (at most a few seconds) until `count` connections have ended on both sides, so that the
    // counts include everything they carried. False when they have not.
    bool waitForEndedConnections(std::uint64_t count) const;

  private:
    void run();
    // Passes bytes both ways until either side closes or the relay stops.
    void relay(int client, int server);

    std::string listenPath_;
    std::string serverPath_;
    system::UniqueFd listenFd_;
    system::UniqueFd stopReader_;
    system::UniqueFd stopWriter_;
    std::atomic<std::uint64_t> toServer_{0};
    std::atomic<std::uint64_t> toClient_{0};
    std::atomic<std::uint64_t> ended_{0};
    std::thread thread_;
};

}  // namespace tavenmori::bench
