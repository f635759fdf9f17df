#include "upload/socket_device_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "system/error_text.h"
#include "system/private_directory.h"
#include "system/unix_socket.h"
#include "upload/link_socket_path.h"

namespace tavenmori {

namespace lp = link_protocol;

namespace {

// How long one GetServerStatus call may wait for the server: short enough to keep the caller's loop
// lively, long enough that the loop does not spin a core.
constexpr std::chrono::milliseconds kStatusWaitSlice{5};
constexpr std::size_t kReadChunkBytes = 16384;
// The slowest line an exchange is given time for: 1200 baud, with a start and a stop bit around each byte.
constexpr std::uint64_t kSlowestLineBaud = 1200;

std::chrono::microseconds lineTime(std::size_t bytes) {
    return std::chrono::microseconds(bytes * lp::kLineBitsPerByte * 1'000'000 / kSlowestLineBaud);
}

int pollMilliseconds(std::chrono::steady_clock::duration wait) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, ms));
}

// Why the server connected on `fd` through the socket at `path` is not ours to talk to; nothing when it is.
// Its user must be ours or root, and no other user may have been able to put a socket at the path.
std::optional<LinkProblem> untrustedServer(int fd, const std::string& path) {
    using Code = LinkProblem::Code;
    const uid_t self = ::geteuid();
    ucred peer{};
    socklen_t peerSize = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0) {
        return LinkProblem{.code = Code::PeerUnchecked, .error = errno};
    }
    if (peer.uid != self && peer.uid != 0) {
        return LinkProblem{.code = Code::PeerAnotherUser, .user = peer.uid};
    }
    const std::filesystem::path file(path);
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0) {
        return LinkProblem{.code = Code::DirectoryUnchecked, .error = errno};
    }
    switch (system::directoryPrivacy(status)) {
        case system::DirectoryPrivacy::Private:
            return std::nullopt;
        case system::DirectoryPrivacy::NotADirectory:
            return LinkProblem{.code = Code::DirectoryIsLink};
        case system::DirectoryPrivacy::AnotherOwner:
            return LinkProblem{.code = Code::DirectoryAnotherOwner, .user = status.st_uid};
        case system::DirectoryPrivacy::WritableByOthers:
            return LinkProblem{.code = Code::DirectoryWritableByOthers};
    }
    return LinkProblem{.code = Code::DirectoryUnchecked};
}

// What a server's Refusal means to the client: its reason, told apart as the server words it.
LinkProblem refusal(std::string reason) {
    using Code = LinkProblem::Code;
    const Code code = reason == lp::kRefusalTooManyClients            ? Code::ServerFull
                      : reason.starts_with(lp::kRefusalVersionPrefix) ? Code::VersionRefused
                                                                      : Code::Refused;
    return LinkProblem{.code = code, .text = std::move(reason)};
}

// The status an exchange ends with for a problem of the link.
std::int32_t statusOf(LinkProblem::Code code) {
    switch (code) {
        case LinkProblem::Code::SilenceBound:
        case LinkProblem::Code::ExchangeBound:
            return link_status::kNoAnswer;
        case LinkProblem::Code::ConnectionLost:
            return link_status::kConnectionLost;
        case LinkProblem::Code::ServerViolation:
        case LinkProblem::Code::ExchangeTooLarge:
            return link_status::kProtocolError;
        default:
            return link_status::kNotConnected;
    }
}

LinkProblem problemOf(LinkProblem::Code code) {
    return LinkProblem{.code = code};
}

}  // namespace

SocketDeviceLink::SocketDeviceLink(std::chrono::milliseconds silenceBound)
    : SocketDeviceLink(linkSocketPath(), silenceBound) {}

SocketDeviceLink::SocketDeviceLink(std::string socketPath, std::chrono::milliseconds silenceBound)
    : socketPath_(std::move(socketPath)), silenceBound_(silenceBound) {}

SocketDeviceLink::~SocketDeviceLink() {
    closeConnection();
}

std::int16_t SocketDeviceLink::ConnectServer() {
    closeConnection();
    failure_ = link_status::kNotConnected;
    problem_.reset();
    exchangeNumber_ = 0;

    fd_ = system::connectUnixSocket(socketPath_, SOCK_NONBLOCK);
    if (!fd_) {
        problem_ = LinkProblem{.code = LinkProblem::Code::CannotConnect, .error = errno};
        return 0;
    }
    problem_ = untrustedServer(fd_.get(), socketPath_);
    if (problem_) {
        closeConnection();
        return 0;
    }
    // A server that refuses may close before the hello reaches it, so a failed send is not the end: its
    // Refusal is still there to read. The hello is far smaller than a new socket's buffer.
    const auto hello = lp::encode(lp::Hello{lp::kVersion});
    [[maybe_unused]] const ssize_t sent = ::send(fd_.get(), hello.data(), hello.size(), MSG_NOSIGNAL);
    const auto frame = receive(Clock::now() + silenceBound_);
    if (!frame) {
        return 0;
    }
    if (frame->type == lp::MessageType::Refusal) {
        const auto refused = lp::decodeRefusal(frame->payload);
        closeConnection();
        problem_ = refused ? refusal(refused.value().reason) : problemOf(LinkProblem::Code::ServerViolation);
        return 0;
    }
    const auto welcome = frame->type == lp::MessageType::Welcome
                             ? lp::decodeWelcome(frame->payload)
                             : Result<lp::Welcome, lp::DecodeError>(Failure{lp::DecodeError{}});
    if (!welcome) {
        fail(LinkProblem::Code::ServerViolation);
        return 0;
    }
    if (welcome.value().version != lp::kVersion) {
        closeConnection();
        problem_ = LinkProblem{.code = LinkProblem::Code::VersionMismatch,
                               .ourVersion = lp::kVersion,
                               .theirVersion = welcome.value().version};
        return 0;
    }
    return 1;
}

std::int16_t SocketDeviceLink::GetCommunicationState() {
    // Without an answer the link is not reported busy: the exchange that follows reports the failure.
    if (!send(lp::encodeQueryState())) {
        return 0;
    }
    const auto frame = receive(Clock::now() + silenceBound_);
    if (!frame) {
        return 0;
    }
    const auto state = frame->type == lp::MessageType::State
                           ? lp::decodeCommunicationState(frame->payload)
                           : Result<lp::CommunicationState, lp::DecodeError>(Failure{lp::DecodeError{}});
    if (!state) {
        fail(LinkProblem::Code::ServerViolation);
        return 0;
    }
    return state.value().state;
}

void SocketDeviceLink::SetJob(WindowHandle window, const char* statusText, const char* titleText,
                              std::int16_t flag) {
    send(lp::encode(lp::SetJob{window, flag, statusText != nullptr ? statusText : "",
                               titleText != nullptr ? titleText : ""}));
}

void SocketDeviceLink::SetCommunicationState(std::int16_t state) {
    send(lp::encodeSetState(lp::CommunicationState{state}));
}

void SocketDeviceLink::InitializeServer() {
    send(lp::encodeInitialize());
}

void SocketDeviceLink::BeginCommToApplet(const char* appletId) {
    exchange_ = {};
    exchange_.appletId = appletId != nullptr ? appletId : "";
    packet_.clear();
    assembledBytes_ = 0;
    exchangeTooLarge_ = false;
}

void SocketDeviceLink::appendToPacket(std::uint8_t byte) {
    if (assembledBytes_ >= lp::kMaxExchangeBytes) {
        exchangeTooLarge_ = true;
        return;
    }
    packet_.push_back(byte);
    ++assembledBytes_;
}

// The leading mode argument names the data format of the call; the link knows only this one.
void SocketDeviceLink::Send_1byteHexNumData(std::int16_t /*mode*/, std::uint8_t value) {
    appendToPacket(value);
}

void SocketDeviceLink::Send_2byteHexNumData(std::int16_t /*mode*/, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    appendToPacket(static_cast<std::uint8_t>(bits));
    appendToPacket(static_cast<std::uint8_t>(bits >> 8));
}

void SocketDeviceLink::PackData() {
    if (exchange_.packets.size() >= lp::kMaxPackets) {
        exchangeTooLarge_ = true;
        packet_.clear();
        return;
    }
    exchange_.packets.push_back(std::move(packet_));
    packet_.clear();
}

// The reply always comes back as text; there is no other receive mode.
void SocketDeviceLink::SetReceiveMode(std::int16_t /*mode*/, const char* /*text*/) {}

void SocketDeviceLink::StartCommunication() {
    if (!packet_.empty()) {
        PackData();
    }
    reply_.clear();
    // The server owes nothing between exchanges: whatever it sent since is a stale or extra answer.
    readAvailable(std::chrono::milliseconds(0));
    if (auto early = parser_.next(); !early || early.value()) {
        fail(LinkProblem::Code::ServerViolation);
    }
    if (!fd_) {
        status_ = failure_;
        return;
    }
    exchange_.number = ++exchangeNumber_;
    exchange_.crc = lp::packetsCrc(exchange_.packets);
    const auto frame = exchangeTooLarge_ ? std::nullopt : lp::encode(exchange_);
    if (!frame) {
        fail(LinkProblem::Code::ExchangeTooLarge);
        status_ = failure_;
        return;
    }
    if (!send(*frame)) {
        status_ = failure_;
        return;
    }
    status_ = link_status::kRunning;
    progressReceived_ = 0;
    progress_.reset();
    lastAdvance_ = Clock::now();
    exchangeBound_ = silenceBound_ + std::chrono::ceil<std::chrono::milliseconds>(lineTime(assembledBytes_));
    exchangeDeadline_ = lastAdvance_ + exchangeBound_;
}

std::int32_t SocketDeviceLink::GetServerStatus() {
    if (status_ != link_status::kRunning) {
        return status_;
    }
    const bool open = readAvailable(kStatusWaitSlice);
    // What arrived before the connection ended still counts.
    for (;;) {
        auto next = parser_.next();
        if (!next) {
            fail(LinkProblem::Code::ServerViolation);
            return status_ = failure_;
        }
        if (!next.value()) {
            break;
        }
        const lp::Frame& frame = *next.value();
        if (frame.type == lp::MessageType::Progress) {
            const auto progress = lp::decodeProgress(frame.payload);
            if (!progress || progress.value().exchange != exchangeNumber_) {
                fail(LinkProblem::Code::ServerViolation);
                return status_ = failure_;
            }
            // Only bytes that got further show the exchange alive; a repeated count is silence.
            if (progress.value().received > progressReceived_) {
                progressReceived_ = progress.value().received;
                lastAdvance_ = Clock::now();
            }
            // What the server claims is told only as far as the exchange goes.
            progress_ =
                ExchangeProgress{std::min<std::size_t>(progressReceived_, assembledBytes_), assembledBytes_};
            continue;
        }
        const auto result = frame.type == lp::MessageType::Result
                                ? lp::decodeExchangeResult(frame.payload)
                                : Result<lp::ExchangeResult, lp::DecodeError>(Failure{lp::DecodeError{}});
        // Exactly one Result answers an exchange, and it carries the exchange's number.
        if (!result || result.value().exchange != exchangeNumber_) {
            fail(LinkProblem::Code::ServerViolation);
            return status_ = failure_;
        }
        reply_ = result.value().reply;
        return status_ = result.value().outcome == lp::ExchangeOutcome::Completed
                             ? link_status::kCompleted
                             : link_status::kRefusedByApplet;
    }
    if (!open) {
        return status_ = failure_;
    }
    // The bound that ran out first is the one told, though a late look may find both passed: the whole
    // exchange's runs out first only when Progress kept the silence bound from running out.
    const auto silenceDeadline = lastAdvance_ + silenceBound_;
    if (Clock::now() < std::min(silenceDeadline, exchangeDeadline_)) {
        return status_;
    }
    fail(silenceDeadline <= exchangeDeadline_
             ? LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = silenceBound_}
             : LinkProblem{.code = LinkProblem::Code::ExchangeBound, .bound = exchangeBound_});
    return status_ = failure_;
}

void SocketDeviceLink::EndCommToApplet() {
    exchange_ = {};
    progress_.reset();
    packet_.clear();
    assembledBytes_ = 0;
    exchangeTooLarge_ = false;
}

void SocketDeviceLink::Get_SWData(char (&reply)[kReplyBufferBytes]) {
    std::memset(reply, 0, sizeof(reply));
    std::memcpy(reply, reply_.data(), std::min(reply_.size(), kReplyBufferBytes - 1));
}

void SocketDeviceLink::DisConnectServer() {
    closeConnection();
    failure_ = link_status::kNotConnected;
}

bool SocketDeviceLink::send(const std::vector<std::uint8_t>& frame) {
    if (!fd_) {
        return false;
    }
    const auto deadline = Clock::now() + silenceBound_;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = deadline - Clock::now();
            pollfd entry{fd_.get(), POLLOUT, 0};
            if (left <= Clock::duration::zero() || ::poll(&entry, 1, pollMilliseconds(left)) == 0) {
                fail(LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = silenceBound_});
                return false;
            }
            continue;
        }
        fail(LinkProblem::Code::ConnectionLost);
        return false;
    }
    return true;
}

std::optional<lp::Frame> SocketDeviceLink::receive(Clock::time_point deadline) {
    for (;;) {
        auto next = parser_.next();
        if (!next) {
            fail(LinkProblem::Code::ServerViolation);
            return std::nullopt;
        }
        if (next.value()) {
            return std::move(*next.value());
        }
        if (!fd_) {
            return std::nullopt;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            fail(LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = silenceBound_});
            return std::nullopt;
        }
        // Frames that arrived before the connection ended are still taken on the next turn.
        readAvailable(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
}

bool SocketDeviceLink::readAvailable(std::chrono::milliseconds wait) {
    if (!fd_) {
        return false;
    }
    pollfd entry{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, pollMilliseconds(wait));
    if (ready < 0 && errno != EINTR) {
        fail(LinkProblem::Code::ConnectionLost);
        return false;
    }
    if (ready <= 0) {
        return true;
    }
    // One chunk per call, so a flooding server cannot make the parser hold more than a chunk and a frame.
    std::array<std::uint8_t, kReadChunkBytes> chunk;
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), chunk.data(), chunk.size(), 0);
        if (n > 0) {
            parser_.feed(std::span(chunk.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        // End of stream or a reset: the server closed the connection or died. The parser keeps what it has.
        failure_ = link_status::kConnectionLost;
        problem_ = problemOf(LinkProblem::Code::ConnectionLost);
        fd_.reset();
        return false;
    }
}

void SocketDeviceLink::fail(LinkProblem problem) {
    failure_ = statusOf(problem.code);
    problem_ = std::move(problem);
    closeConnection();
}

void SocketDeviceLink::fail(LinkProblem::Code code) {
    fail(problemOf(code));
}

void SocketDeviceLink::closeConnection() {
    fd_.reset();
    parser_ = {};
}

}  // namespace tavenmori
