/*
 * Emulates the device end of the link on one thread. run() polls the stop descriptor, the
 * listening socket and every session, then reads and handles frames, flushes queued answers,
 * accepts clients, advances paced exchanges and closes silent sessions before erasing closed ones.
 * A session must send a hello before anything else is handled. holder_ names the one session that
 * holds the link, and take() and release() reset the applet each time the link changes hands. An
 * exchange from the holder becomes a PendingExchange that advance() paces by baud rate, sending
 * Progress frames, until finishExchange() hands it to the applet (or answers with the configured
 * reply).
 */
#include "link_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "conversion/cp932.h"
#include "conversion/printable_text.h"
#include "system/error_text.h"
#include "upload/applet_protocol.h"

namespace tavenmori::emu {

namespace lp = link_protocol;
using namespace std::chrono_literals;

namespace {

// Size of readBuffer_, the most one recv() takes at once; the frame parser joins frames that span
// several reads.
constexpr std::size_t kReadChunkBytes = 65536;
// A paced exchange tells the client how far it got this often, so the client's silence bound never
// runs out while the bytes are still on the line.
constexpr auto kProgressInterval = 200ms;
// Log lines about an image upload come this often, more slowly than the progress frames the client
// gets.
constexpr auto kProgressPrintInterval = 1s;

// Texts that come from clients are logged escaped and no longer than a line of the log wants.
constexpr std::size_t kLoggedTextCharacters = 80;

// Converts CP932 client text to UTF-8, then escapes it and cuts it to kLoggedTextCharacters.
std::string logged(std::string_view cp932) {
    return printable(cp932ToUtf8(cp932), kLoggedTextCharacters);
}

}  // namespace

// One read buffer serves every session, since only one recv() runs at a time; options_ is kept by
// reference, so the options must outlive the server.
LinkServer::LinkServer(const ServerOptions& options, system::UniqueFd listenFd, TimetableApplet& applet,
                       std::ostream& log)
    : options_(options),
      listenFd_(std::move(listenFd)),
      applet_(applet),
      log_(log),
      readBuffer_(kReadChunkBytes) {}

void LinkServer::run(int stopFd) {
    // Kept so that stopAskedWithin() can watch the stop descriptor during a store delay.
    stopFd_ = stopFd;
    std::vector<pollfd> entries;
    while (!stopping_) {
        entries.clear();
        // The order is fixed: entry 0 is the stop descriptor, entry 1 the listening socket, and
        // session i sits at entry i + 2, which the loops below rely on.
        entries.push_back({stopFd, POLLIN, 0});
        entries.push_back({listenFd_.get(), POLLIN, 0});
        for (const auto& session : sessions_) {
            // A session that waits to close after its refusal asks for no input, but poll() still
            // reports POLLHUP and POLLERR, so a hang-up still reaches readFrom() and closes it.
            short events = session->closeWhenSent ? 0 : POLLIN;
            if (!session->unsent.empty()) {
                events |= POLLOUT;
            }
            entries.push_back({session->fd.get(), events, 0});
        }
        // pollTimeout() returns -1 when nothing is due, so the loop then sleeps until a descriptor
        // is ready.
        const int ready = ::poll(entries.data(), entries.size(), pollTimeout(Clock::now()));
        // On EINTR no descriptor is handled, but the pacing and idle checks below still run.
        if (ready < 0 && errno != EINTR) {
            log_ << "poll failed: " << system::errorText(errno) << std::endl;
            return;
        }
        // A stop request wins over everything else; pending exchanges are left unanswered.
        if (ready > 0 && entries[0].revents != 0) {
            return;
        }
        if (ready > 0) {
            // The sessions polled are the first ones; clients accepted below come after them.
            const std::size_t polled = sessions_.size();
            for (std::size_t i = 0; i < polled; ++i) {
                Session& session = *sessions_[i];
                const short events = entries[i + 2].revents;
                // Hang-ups and errors also go to readFrom(), whose recv() then reports the end or
                // the error and closes the session.
                if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    readFrom(session);
                }
                // readFrom() may have closed the session and released its descriptor, so no flush
                // is tried then.
                if (!session.closed && (events & POLLOUT) != 0) {
                    flush(session);
                }
            }
            // Clients are accepted after the session pass, so no new session is matched against
            // entries it has none in.
            if ((entries[1].revents & POLLIN) != 0) {
                acceptClients();
            }
        }
        const auto now = Clock::now();
        for (const auto& session : sessions_) {
            // stopping_ is checked because finishExchange() can set it while it waits out a store
            // delay; after that no exchange is advanced and the loop ends.
            if (!stopping_ && !session->closed && session->pending && !session->pending->stalled) {
                advance(*session, now);
            }
        }
        // Closed sessions are erased only after every pass, so the references and holder_ used
        // above stay valid; close() has already cleared holder_ if that session held the link.
        closeSilent(now);
        std::erase_if(sessions_, [](const auto& session) { return session->closed; });
    }
}

void LinkServer::acceptClients() {
    for (;;) {
        // The listening socket is non-blocking, so this drains every waiting connection until
        // accept4() reports EAGAIN.
        system::UniqueFd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                log_ << "accept failed: " << system::errorText(errno) << std::endl;
            }
            return;
        }
        // Only peers running as this process's effective uid are served; a refused socket closes
        // when fd goes out of scope, and if getsockopt() fails the log shows the zeroed peer.
        ucred peer{};
        socklen_t peerSize = sizeof(peer);
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
            peer.uid != ::geteuid()) {
            log_ << "refused a connection from uid " << peer.uid << " (pid " << peer.pid << ")" << std::endl;
            continue;
        }
        // Sessions already closed in this iteration but not yet erased do not count against
        // kMaxClients.
        const auto connected = std::count_if(sessions_.begin(), sessions_.end(),
                                             [](const auto& session) { return !session->closed; });
        if (static_cast<std::size_t>(connected) >= kMaxClients) {
            // The refusal is sent once without waiting and its result ignored; the socket closes
            // at continue whether or not it went out.
            const auto refusal = lp::encode(lp::Refusal{std::string(lp::kRefusalTooManyClients)});
            [[maybe_unused]] const auto ignored =
                ::send(fd.get(), refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            log_ << "refused a connection: " << kMaxClients << " clients already" << std::endl;
            continue;
        }
        auto session = std::make_unique<Session>();
        session->fd = std::move(fd);
        // Ids start at 1 and only grow, so a log line names one connection.
        session->id = nextId_++;
        session->lastHeard = Clock::now();
        log_ << "client " << session->id << " connected (pid " << peer.pid << ")" << std::endl;
        sessions_.push_back(std::move(session));
    }
}

void LinkServer::readFrom(Session& session) {
    // One recv() per readable event; poll() reports the socket again while data is left.
    const ssize_t n = ::recv(session.fd.get(), readBuffer_.data(), readBuffer_.size(), 0);
    // A read of 0 bytes means the client shut the connection in order.
    if (n == 0) {
        close(session, "disconnected");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            close(session, std::string("lost: ") + system::errorText(errno));
        }
        return;
    }
    // Input after a queued refusal is read and thrown away.
    if (session.closeWhenSent) {
        return;
    }
    session.parser.feed(std::span(readBuffer_.data(), static_cast<std::size_t>(n)));
    // Every whole frame already buffered is handled, until one of them closes the session or makes
    // it wait to close.
    while (!session.closed && !session.closeWhenSent) {
        auto next = session.parser.next();
        // An error means the stream broke the protocol; an empty value means a frame is not
        // complete yet.
        if (!next) {
            close(session, std::string("closed: ") + std::string(lp::describe(next.error())));
            return;
        }
        if (!next.value()) {
            return;
        }
        // Only a whole frame counts as hearing from the client, not loose bytes.
        session.lastHeard = Clock::now();
        handle(session, *next.value());
    }
}

void LinkServer::handle(Session& session, const lp::Frame& frame) {
    const auto violation = [&](std::string_view what) {
        close(session, std::string("closed: ") + std::string(what));
    };

    // The first frame must be a hello: any other type closes the session, and a hello of another
    // version gets a refusal, after which flush() closes it.
    if (!session.greeted) {
        const auto hello = frame.type == lp::MessageType::Hello ? lp::decodeHello(frame.payload)
                                                                : Failure{lp::DecodeError{"expected hello"}};
        if (!hello) {
            violation(hello.error().reason);
        } else if (hello.value().version != lp::kVersion) {
            refuse(session, std::string(lp::kRefusalVersionPrefix) + std::to_string(hello.value().version) +
                                " not supported; this server speaks " + std::to_string(lp::kVersion));
        } else {
            session.greeted = true;
            queue(session, lp::encode(lp::Welcome{lp::kVersion}));
        }
        return;
    }

    switch (frame.type) {
        case lp::MessageType::QueryState: {
            if (!lp::decodeEmpty(frame.payload)) {
                return violation("malformed state query");
            }
            // A client that finds the link free holds it from now on, so that of two clients asking at
            // once exactly one goes ahead.
            const bool free = holder_ == nullptr || holder_ == &session;
            if (holder_ == nullptr) {
                take(session);
            }
            queue(session,
                  lp::encodeState(lp::CommunicationState{free ? applet::kStateFree : applet::kStateBusy}));
            return;
        }
        case lp::MessageType::SetJob: {
            const auto job = lp::decodeSetJob(frame.payload);
            if (!job) {
                return violation(job.error().reason);
            }
            // A job is only logged; it changes nothing in the server's state.
            log_ << "job from client " << session.id << ": " << logged(job.value().titleText) << " - "
                 << logged(job.value().statusText) << std::endl;
            return;
        }
        case lp::MessageType::SetState: {
            const auto state = lp::decodeCommunicationState(frame.payload);
            if (!state) {
                return violation(state.error().reason);
            }
            // Busy takes the link only when it is free, and free releases it only for its holder;
            // any other case is ignored without an answer.
            if (state.value().state == applet::kStateBusy && holder_ == nullptr) {
                take(session);
            } else if (state.value().state == applet::kStateFree && holder_ == &session) {
                // Freed first: answering the abandoned exchange may find the connection gone and close it.
                release();
                abandonExchange(session);
            }
            return;
        }
        case lp::MessageType::Initialize:
            if (!lp::decodeEmpty(frame.payload)) {
                return violation("malformed initialize");
            }
            // Only the holder can reset the applet; an initialize from another session is ignored.
            if (holder_ == &session) {
                applet_.reset();
            }
            return;
        case lp::MessageType::Exchange: {
            // Each session has at most one exchange in flight; a second one closes the session.
            if (session.pending) {
                return violation("a second exchange before the first was answered");
            }
            auto exchange = lp::decodeExchange(frame.payload);
            if (!exchange) {
                return violation(exchange.error().reason);
            }
            // A session without the link gets its exchange number back as refused, and its
            // connection stays open.
            if (holder_ != &session) {
                log_ << "client " << session.id << ": exchange refused, the link is not held" << std::endl;
                queue(session, lp::encode(lp::ExchangeResult{exchange.value().number,
                                                             lp::ExchangeOutcome::Refused, "link not held"}));
                return;
            }
            startExchange(session, std::move(exchange).value());
            return;
        }
        default:
            return violation("unexpected message");
    }
}

// totalBytes is the sum of all packet sizes: packets of 1, 512 and 512 bytes give 1025. An
// exchange carries an image when its first packet is the single data-command byte.
void LinkServer::startExchange(Session& session, lp::Exchange exchange) {
    PendingExchange pending;
    for (const auto& packet : exchange.packets) {
        pending.totalBytes += packet.size();
    }
    pending.carriesImage = !exchange.packets.empty() && exchange.packets.front().size() == 1 &&
                           exchange.packets.front().front() == applet::kDataCommand;
    pending.exchange = std::move(exchange);
    pending.stalled = options_.stall;
    pending.start = Clock::now();
    // nextProgress starts at start, so the first advance() that finds bytes still on the line
    // sends progress at once.
    pending.nextProgress = pending.start;
    pending.lastPrinted = pending.start;
    if (pending.stalled) {
        log_ << "client " << session.id << ": exchange of " << pending.totalBytes
             << " bytes taken; stalling, no answer will come" << std::endl;
    }
    session.pending = std::move(pending);
}

// Time for `bytes` at the configured baud, in microseconds; it is only called when baud is above
// zero.
LinkServer::Clock::duration LinkServer::transferTime(std::size_t bytes) const {
    return std::chrono::microseconds(bytes * lp::kLineBitsPerByte * 1'000'000 / options_.baud);
}

// received is how many bytes would have crossed the line since start at the baud rate, capped at
// totalBytes; with no baud rate every byte has arrived at once.
void LinkServer::advance(Session& session, Clock::time_point now) {
    PendingExchange& pending = *session.pending;
    std::size_t received = pending.totalBytes;
    if (options_.baud > 0) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - pending.start);
        const std::uint64_t onLine =
            static_cast<std::uint64_t>(elapsed.count()) * options_.baud / (lp::kLineBitsPerByte * 1'000'000);
        received = static_cast<std::size_t>(std::min<std::uint64_t>(pending.totalBytes, onLine));
    }

    // Counts the data packets after the command packet that have fully arrived. With packets of 1,
    // 512 and 512 bytes and 600 received, 513 fits but 1025 does not, so one packet counts. A
    // limit of 0 drops before any data packet.
    if (pending.carriesImage && options_.dropAfterPackets) {
        std::size_t imagePackets = 0;
        std::size_t through = pending.exchange.packets.front().size();
        for (std::size_t i = 1; i < pending.exchange.packets.size(); ++i) {
            through += pending.exchange.packets[i].size();
            if (through > received) {
                break;
            }
            ++imagePackets;
        }
        if (imagePackets >= *options_.dropAfterPackets) {
            printProgress(session, received);
            close(session, "dropped after " + std::to_string(imagePackets) + " data packets, as asked");
            return;
        }
    }

    // While bytes are still on the line, the client gets progress at most every kProgressInterval
    // and the log at most every kProgressPrintInterval; the exchange is not finished yet.
    if (received < pending.totalBytes) {
        if (now >= pending.nextProgress) {
            queue(session,
                  lp::encode(lp::Progress{pending.exchange.number, static_cast<std::uint32_t>(received),
                                          static_cast<std::uint32_t>(pending.totalBytes)}));
            pending.nextProgress = now + kProgressInterval;
        }
        if (now - pending.lastPrinted >= kProgressPrintInterval) {
            printProgress(session, received);
            pending.lastPrinted = now;
        }
        return;
    }
    finishExchange(session);
}

void LinkServer::abandonExchange(Session& session) {
    if (!session.pending) {
        return;
    }
    // The number is read before pending is reset, so the refusal can name the exchange it answers.
    const std::uint32_t number = session.pending->exchange.number;
    session.pending.reset();
    log_ << "client " << session.id << ": exchange abandoned, the link was freed before it was through"
         << std::endl;
    queue(session, lp::encode(lp::ExchangeResult{number, lp::ExchangeOutcome::Refused, "link released"}));
}

// Only image exchanges are logged, and the command packet is left out of both counts. With 1025
// bytes in all, 1 of them the command, and 600 received, this logs 599/1024, unless the applet has
// announced another length.
void LinkServer::printProgress(const Session& session, std::size_t received) {
    const PendingExchange& pending = *session.pending;
    if (!pending.carriesImage) {
        return;
    }
    const std::size_t commandBytes = pending.exchange.packets.front().size();
    const std::size_t imageBytes = received > commandBytes ? received - commandBytes : 0;
    const std::size_t expected = applet_.announcedLength().value_or(pending.totalBytes - commandBytes);
    log_ << "client " << session.id << ": received " << imageBytes << "/" << expected << " bytes"
         << std::endl;
}

// Watches only the stop descriptor, and the remaining time is rounded up so the wait never ends
// early. A poll() error other than EINTR ends the wait as not stopped. The server serves no other
// session during this wait.
bool LinkServer::stopAskedWithin(std::chrono::milliseconds delay) {
    pollfd entry{stopFd_, POLLIN, 0};
    const auto deadline = Clock::now() + delay;
    for (auto left = delay; left > 0ms;
         left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())) {
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return stopping_ = true;
        }
        if (ready < 0 && errno != EINTR) {
            break;
        }
    }
    return false;
}

void LinkServer::finishExchange(Session& session) {
    // The final count goes to the log before the exchange is handed on.
    printProgress(session, session.pending->totalBytes);
    // The client learns that the device has every byte before the device acts on them, so that it no
    // longer abandons an exchange the device may already have stored.
    const PendingExchange& pending = *session.pending;
    queue(session,
          lp::encode(lp::Progress{pending.exchange.number, static_cast<std::uint32_t>(pending.totalBytes),
                                  static_cast<std::uint32_t>(pending.totalBytes)}));
    // queue() may have closed the session (too much unsent, or a failed send); then nothing is
    // stored.
    if (session.closed) {
        return;
    }
    // A stop that comes during the store delay keeps the exchange from the applet, and run() then
    // ends.
    if (pending.carriesImage && options_.storeDelay > 0ms && stopAskedWithin(options_.storeDelay)) {
        return;
    }
    // A configured reply answers every exchange as completed, and the applet is never called then.
    const lp::ExchangeResult result =
        options_.reply ? lp::ExchangeResult{session.pending->exchange.number, lp::ExchangeOutcome::Completed,
                                            *options_.reply}
                       : applet_.handle(session.pending->exchange);
    // The exchange is cleared before the answer is queued; lastHeard restarts the idle bound from
    // the answer.
    session.pending.reset();
    session.lastHeard = Clock::now();
    if (result.outcome == lp::ExchangeOutcome::Refused) {
        log_ << "client " << session.id << ": exchange refused: " << logged(result.reply) << std::endl;
    }
    queue(session, lp::encode(result));
}

// Closed sessions and sessions waiting on their exchange have no idle deadline.
std::optional<LinkServer::Clock::time_point> LinkServer::idleDeadline(const Session& session) const {
    if (session.closed || session.pending) {
        return std::nullopt;
    }
    return session.lastHeard + options_.idleTimeout;
}

// Closes every session whose idle deadline has passed, with the bound in seconds in the log line.
void LinkServer::closeSilent(Clock::time_point now) {
    for (const auto& session : sessions_) {
        if (const auto deadline = idleDeadline(*session); deadline && now >= *deadline) {
            close(*session, "closed: silent for " + std::to_string(options_.idleTimeout.count()) + " s");
        }
    }
}

// Wakes at the earliest idle deadline, or at the earliest moment a paced exchange needs a progress
// frame or completes. With no baud rate an exchange is due now, so poll() returns at once and it
// finishes in this loop. Stalled exchanges add nothing. The wait is rounded up to whole
// milliseconds and never negative; -1 means no deadline.
int LinkServer::pollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    for (const auto& session : sessions_) {
        if (const auto deadline = idleDeadline(*session)) {
            wake = wake ? std::min(*wake, *deadline) : *deadline;
        }
        if (session->closed || !session->pending || session->pending->stalled) {
            continue;
        }
        const PendingExchange& pending = *session->pending;
        Clock::time_point due = now;
        if (options_.baud > 0) {
            due = std::min(pending.nextProgress, pending.start + transferTime(pending.totalBytes));
        }
        wake = wake ? std::min(*wake, due) : due;
    }
    if (!wake) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait));
}

// Appends the frame and tries to send at once; a client whose unsent answers would pass
// kMaxUnsentBytes is closed instead.
void LinkServer::queue(Session& session, const std::vector<std::uint8_t>& frame) {
    if (session.closed) {
        return;
    }
    if (session.unsent.size() + frame.size() > kMaxUnsentBytes) {
        close(session, "closed: it does not read its answers");
        return;
    }
    session.unsent.insert(session.unsent.end(), frame.begin(), frame.end());
    flush(session);
}

// Sends until the socket would block; the rest stays in unsent for the next POLLOUT, and only the
// sent prefix is erased.
void LinkServer::flush(Session& session) {
    std::size_t sent = 0;
    while (sent < session.unsent.size()) {
        const ssize_t n = ::send(session.fd.get(), session.unsent.data() + sent, session.unsent.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            close(session, "lost while answering");
            return;
        }
    }
    session.unsent.erase(session.unsent.begin(), session.unsent.begin() + static_cast<std::ptrdiff_t>(sent));
    // Once a refusal has been sent in full, the session closes.
    if (session.unsent.empty() && session.closeWhenSent) {
        close(session, "closed after its refusal");
    }
}

void LinkServer::refuse(Session& session, std::string_view reason) {
    log_ << "client " << session.id << " refused: " << reason << std::endl;
    // closeWhenSent is set before queueing, so flush() closes the session as soon as the refusal
    // is out.
    session.closeWhenSent = true;
    queue(session, lp::encode(lp::Refusal{std::string(reason)}));
}

// Calling close() again does nothing. The descriptor closes at once, a pending exchange is dropped
// without an answer, and the link is released if this session held it; run() erases the session
// later.
void LinkServer::close(Session& session, std::string_view why) {
    if (session.closed) {
        return;
    }
    log_ << "client " << session.id << " " << why << std::endl;
    session.fd.reset();
    session.closed = true;
    session.pending.reset();
    session.unsent.clear();
    if (holder_ == &session) {
        release();
    }
}

// The applet is reset on each change of holder, so a new holder starts with none of the old one's
// state.
void LinkServer::take(Session& session) {
    holder_ = &session;
    applet_.reset();
    log_ << "link held by client " << session.id << std::endl;
}

// Must only be called while some session holds the link, since it logs the holder's id.
void LinkServer::release() {
    log_ << "link free (was held by client " << holder_->id << ")" << std::endl;
    holder_ = nullptr;
    applet_.reset();
}

}  // namespace tavenmori::emu
