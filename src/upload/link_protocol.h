#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "conversion/timetable_image.h"

// The link protocol between SocketDeviceLink and the link server: length-prefixed frames over a Unix
// domain socket. docs/link-protocol.md describes it for people; this is the one place that encodes it.
namespace tavenmori::link_protocol {

inline constexpr std::uint16_t kVersion = 2;

// The reasons a server gives in a Refusal that the client tells apart: it serves as many clients as it
// can, or it speaks another version (the reason begins with this).
inline constexpr std::string_view kRefusalTooManyClients = "too many clients";
inline constexpr std::string_view kRefusalVersionPrefix = "protocol version ";

// A frame: payload length (u32, little-endian), message type (u8), payload.
inline constexpr std::size_t kHeaderBytes = 5;
inline constexpr std::size_t kMaxPayloadBytes = 65536;
// Texts travel as a u8 length and their bytes, so none is longer than this.
inline constexpr std::size_t kMaxTextBytes = 255;
// One exchange: at most the command byte and a whole image, in at most this many packets.
inline constexpr std::size_t kMaxExchangeBytes = kImageCapacity + 1;
inline constexpr std::size_t kMaxPackets = 512;
// A byte on the device's serial line takes 10 bits: start, eight data bits, stop.
inline constexpr std::uint64_t kLineBitsPerByte = 10;

enum class MessageType : std::uint8_t {
    // Client to server.
    Hello = 0x01,
    QueryState = 0x02,
    SetJob = 0x03,
    SetState = 0x04,
    Initialize = 0x05,
    Exchange = 0x06,
    // Server to client.
    Welcome = 0x81,
    State = 0x82,
    Progress = 0x83,
    Result = 0x84,
    Refusal = 0x85,
};

bool isKnownType(std::uint8_t type);

struct Frame {
    MessageType type = MessageType::Hello;
    std::vector<std::uint8_t> payload;

    bool operator==(const Frame&) const = default;
};

enum class FrameError { UnknownType, Oversized };

std::string_view describe(FrameError error);

// Splits a byte stream into frames. Bytes may arrive in any pieces; the parser holds at most the frame
// being assembled plus what was fed after it. Once it has found an error it stays failed.
class FrameParser {
  public:
    void feed(std::span<const std::uint8_t> bytes);
    // The next whole frame, nothing while more bytes are needed, or the error that ends the stream.
    Result<std::optional<Frame>, FrameError> next();
    std::size_t buffered() const { return buffer_.size() - consumed_; }

  private:
    std::vector<std::uint8_t> buffer_;
    std::size_t consumed_ = 0;
    std::optional<FrameError> error_;
};

std::vector<std::uint8_t> encodeFrame(MessageType type, std::span<const std::uint8_t> payload);

// The messages. Each encodes to one whole frame and decodes from the payload of a frame of its type;
// decoding refuses a payload that does not have exactly the message's layout.
struct DecodeError {
    std::string reason;
};

struct Hello {
    std::uint16_t version = kVersion;
    bool operator==(const Hello&) const = default;
};

struct Welcome {
    std::uint16_t version = kVersion;
    bool operator==(const Welcome&) const = default;
};

struct SetJob {
    std::int32_t window = 0;
    std::int16_t flag = 0;
    std::string statusText;  // CP932
    std::string titleText;   // CP932
    bool operator==(const SetJob&) const = default;
};

// Both a client's SetCommunicationState and the server's answer to QueryState.
struct CommunicationState {
    std::int16_t state = 0;
    bool operator==(const CommunicationState&) const = default;
};

// The client numbers its exchanges, higher for each one on a connection; Progress and Result carry the
// number of the exchange they answer.
struct Exchange {
    std::uint32_t number = 0;
    std::string appletId;
    std::vector<std::vector<std::uint8_t>> packets;
    std::uint32_t crc = 0;  // of all packets' bytes in order
    bool operator==(const Exchange&) const = default;
};

struct Progress {
    std::uint32_t exchange = 0;
    std::uint32_t received = 0;
    std::uint32_t total = 0;
    bool operator==(const Progress&) const = default;
};

enum class ExchangeOutcome : std::uint8_t { Completed = 0, Refused = 1 };

struct ExchangeResult {
    std::uint32_t exchange = 0;
    ExchangeOutcome outcome = ExchangeOutcome::Completed;
    std::string reply;
    bool operator==(const ExchangeResult&) const = default;
};

struct Refusal {
    std::string reason;
    bool operator==(const Refusal&) const = default;
};

// zlib's CRC-32 over the packets' bytes, in order.
std::uint32_t packetsCrc(const std::vector<std::vector<std::uint8_t>>& packets);

// Texts longer than kMaxTextBytes are cut to it when encoded.
std::vector<std::uint8_t> encode(const Hello& message);
std::vector<std::uint8_t> encode(const Welcome& message);
std::vector<std::uint8_t> encodeQueryState();
std::vector<std::uint8_t> encode(const SetJob& message);
std::vector<std::uint8_t> encodeSetState(const CommunicationState& message);
std::vector<std::uint8_t> encodeState(const CommunicationState& message);
std::vector<std::uint8_t> encodeInitialize();
// Nothing when the exchange passes kMaxPackets or kMaxExchangeBytes.
std::optional<std::vector<std::uint8_t>> encode(const Exchange& message);
std::vector<std::uint8_t> encode(const Progress& message);
std::vector<std::uint8_t> encode(const ExchangeResult& message);
std::vector<std::uint8_t> encode(const Refusal& message);

Result<Hello, DecodeError> decodeHello(std::span<const std::uint8_t> payload);
Result<Welcome, DecodeError> decodeWelcome(std::span<const std::uint8_t> payload);
Result<SetJob, DecodeError> decodeSetJob(std::span<const std::uint8_t> payload);
Result<CommunicationState, DecodeError> decodeCommunicationState(std::span<const std::uint8_t> payload);
Result<Exchange, DecodeError> decodeExchange(std::span<const std::uint8_t> payload);
Result<Progress, DecodeError> decodeProgress(std::span<const std::uint8_t> payload);
Result<ExchangeResult, DecodeError> decodeExchangeResult(std::span<const std::uint8_t> payload);
Result<Refusal, DecodeError> decodeRefusal(std::span<const std::uint8_t> payload);
// QueryState and Initialize carry nothing.
Result<std::monostate, DecodeError> decodeEmpty(std::span<const std::uint8_t> payload);

}  // namespace tavenmori::link_protocol
