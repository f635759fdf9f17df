#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "server_options.h"
#include "system/file_descriptor.h"
#include "timetable_applet.h"
#include "upload/link_protocol.h"

namespace tavenmori::emu {

inline constexpr std::size_t kMaxClients = 32;
// Answers a client has not read yet; a client that lets more pile up is dropped.
inline constexpr std::size_t kMaxUnsentBytes = 256 * 1024;

// The link server: one thread, one poll() loop, non-blocking sockets. Many clients may be connected;
// one of them at a time holds the link and may exchange with the applet.
class LinkServer {
  public:
    // Takes over `listenFd` (a listening, non-blocking socket); the caller removes the socket file.
    LinkServer(const ServerOptions& options, system::UniqueFd listenFd, TimetableApplet& applet,
               std::ostream& log);
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Serves until `stopFd` becomes readable, whatever the server is doing then.
    void run(int stopFd);

  private:
    using Clock = std::chrono::steady_clock;

    // An exchange taken from a client and being "received" by the device, paced when a baud rate is set.
    struct PendingExchange {
        link_protocol::Exchange exchange;
        std::size_t totalBytes = 0;
        bool carriesImage = false;
        bool stalled = false;
        Clock::time_point start;
        Clock::time_point nextProgress;
        Clock::time_point lastPrinted;
    };

    struct Session {
        system::UniqueFd fd;
        unsigned id = 0;
        link_protocol::FrameParser parser;
        std::vector<std::uint8_t> unsent;
        bool greeted = false;
        bool closeWhenSent = false;
        bool closed = false;
        std::optional<PendingExchange> pending;
        // When the client last sent a whole frame or had an exchange answered; the idle bound counts
        // from here.
        Clock::time_point lastHeard;
    };

    void acceptClients();
    void readFrom(Session& session);
    void handle(Session& session, const link_protocol::Frame& frame);
    void startExchange(Session& session, link_protocol::Exchange exchange);
    void advance(Session& session, Clock::time_point now);
    void finishExchange(Session& session);
    // Waits `delay`, or less when the server is asked to stop meanwhile: whether it was.
    bool stopAskedWithin(std::chrono::milliseconds delay);
    // A holder that frees the link leaves its running exchange: it is answered refused and nothing of it
    // reaches the applet, which the next holder may already be using.
    void abandonExchange(Session& session);
    void printProgress(const Session& session, std::size_t received);
    // Sessions that wait for no answer of the server cannot stay silent longer than the idle bound.
    std::optional<Clock::time_point> idleDeadline(const Session& session) const;
    void closeSilent(Clock::time_point now);
    int pollTimeout(Clock::time_point now) const;
    Clock::duration transferTime(std::size_t bytes) const;

    void queue(Session& session, const std::vector<std::uint8_t>& frame);
    void flush(Session& session);
    void refuse(Session& session, std::string_view reason);
    void close(Session& session, std::string_view why);
    void take(Session& session);
    void release();

    const ServerOptions& options_;
    system::UniqueFd listenFd_;
    TimetableApplet& applet_;
    std::ostream& log_;
    std::vector<std::unique_ptr<Session>> sessions_;
    Session* holder_ = nullptr;
    unsigned nextId_ = 1;
    std::vector<std::uint8_t> readBuffer_;
    int stopFd_ = -1;
    bool stopping_ = false;
};

}  // namespace tavenmori::emu
