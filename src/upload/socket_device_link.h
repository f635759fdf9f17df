#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system/file_descriptor.h"
#include "upload/device_link.h"
#include "upload/link_protocol.h"

namespace tavenmori {

inline constexpr std::chrono::milliseconds kDefaultSilenceBound{10000};

// The device link as a client of the link server (quorvel-emu) over a Unix domain socket. It speaks only
// to a server that runs as this user or as root, through a socket whose directory belongs to this user
// and no one else may write to; otherwise ConnectServer fails before saying anything and
// problem() tells why. Packets are assembled here and travel in one exchange frame at
// StartCommunication. No call throws or blocks for longer than the silence bound, whatever the server
// does. An exchange ends with link_status::kNoAnswer once the server has said nothing that advances it
// for the silence bound, and at the latest after the silence bound plus the time its bytes take at
// 1200 baud.
class SocketDeviceLink : public DeviceLink {
  public:
    explicit SocketDeviceLink(std::chrono::milliseconds silenceBound = kDefaultSilenceBound);
    SocketDeviceLink(std::string socketPath, std::chrono::milliseconds silenceBound = kDefaultSilenceBound);
    ~SocketDeviceLink() override;
    SocketDeviceLink(const SocketDeviceLink&) = delete;
    SocketDeviceLink& operator=(const SocketDeviceLink&) = delete;

    std::int16_t ConnectServer() override;
    std::int16_t GetCommunicationState() override;
    void SetJob(WindowHandle window, const char* statusText, const char* titleText,
                std::int16_t flag) override;
    void SetCommunicationState(std::int16_t state) override;
    void InitializeServer() override;
    void BeginCommToApplet(const char* appletId) override;
    void Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) override;
    void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) override;
    void PackData() override;
    void SetReceiveMode(std::int16_t mode, const char* text) override;
    void StartCommunication() override;
    std::int32_t GetServerStatus() override;
    void EndCommToApplet() override;
    void Get_SWData(char (&reply)[kReplyBufferBytes]) override;
    void DisConnectServer() override;
    std::optional<LinkProblem> problem() const override { return problem_; }
    std::string endpoint() const override { return socketPath_; }
    // From the server's Progress frames, which only a paced server sends.
    std::optional<ExchangeProgress> exchangeProgress() const override { return progress_; }

  private:
    using Clock = std::chrono::steady_clock;

    // Sends a whole frame, waiting at most the silence bound for room. False, with the connection
    // closed, when that fails.
    bool send(const std::vector<std::uint8_t>& frame);
    // Waits until `deadline` (at most) for the next frame. Nothing, with `failure_` set and the
    // connection closed, when none came.
    std::optional<link_protocol::Frame> receive(Clock::time_point deadline);
    // Reads what the server sent, waiting at most `wait`. False when the connection ended.
    bool readAvailable(std::chrono::milliseconds wait);
    // Ends the connection for `problem`; the exchange's status follows from it.
    void fail(LinkProblem problem);
    void fail(LinkProblem::Code code);
    void closeConnection();
    void appendToPacket(std::uint8_t byte);

    std::string socketPath_;
    std::chrono::milliseconds silenceBound_;
    std::optional<LinkProblem> problem_;
    system::UniqueFd fd_;
    link_protocol::FrameParser parser_;
    // Why the connection ended, once it has: a link_status failure value.
    std::int32_t failure_ = link_status::kNotConnected;

    // The exchange being assembled or run, and the number of the last one sent on this connection.
    link_protocol::Exchange exchange_;
    std::uint32_t exchangeNumber_ = 0;
    std::vector<std::uint8_t> packet_;
    std::size_t assembledBytes_ = 0;
    bool exchangeTooLarge_ = false;
    std::int32_t status_ = link_status::kNotConnected;
    // The running exchange's bounds: silence counts from its start or the last Progress that advanced.
    std::uint32_t progressReceived_ = 0;
    std::optional<ExchangeProgress> progress_;
    Clock::time_point lastAdvance_;
    std::chrono::milliseconds exchangeBound_{0};
    Clock::time_point exchangeDeadline_;
    std::string reply_;
};

}  // namespace tavenmori
