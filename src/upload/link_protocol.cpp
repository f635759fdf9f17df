/*
 * Encodes each link message into one length-prefixed frame, decodes frame payloads back into
 * messages, and splits a received byte stream into frames. Writer builds a payload field by field,
 * least significant byte first, and hands it to encodeFrame. Reader walks a payload and only
 * records an overrun, so each decoder reads every field and then finish checks once that the
 * payload was used up exactly. FrameParser keeps fed bytes and checks a header's length and type
 * before its payload arrives; after one error it reports that error on every later call. Exchange
 * limits are enforced on both the encoding and the decoding side.
 */
#include "upload/link_protocol.h"

#include <zlib.h>

#include <algorithm>

namespace tavenmori::link_protocol {

namespace {

// Multi-byte values go low byte first: u32(0x01020304) appends 04 03 02 01.
class Writer {
  public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void text(std::string_view value) {
        // The length must fit the u8 prefix, so a 300-byte text goes out as the length 255 and its
        // first 255 bytes.
        value = value.substr(0, kMaxTextBytes);
        u8(static_cast<std::uint8_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    // No length prefix is written here; the caller writes one first, as the Exchange encoder does
    // with a u16 before each packet.
    void bytes(std::span<const std::uint8_t> value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }

    std::vector<std::uint8_t> frame(MessageType type) const { return encodeFrame(type, bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads a payload field by field. A read past the end marks the reader as failed and yields zeros, so a
// decoder reads every field and checks once at the end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> payload) : payload_(payload) {}

    std::uint8_t u8() {
        if (position_ >= payload_.size()) {
            failed_ = true;
            return 0;
        }
        return payload_[position_++];
    }
    std::uint16_t u16() {
        const std::uint16_t low = u8();
        // The low byte is read in its own statement because the operands of | may be evaluated in
        // either order, which could swap the bytes.
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    std::span<const std::uint8_t> bytes(std::size_t count) {
        // position_ never passes the payload's size, so the subtraction cannot wrap. On failure
        // the position moves to the end, so every later read also fails and yields zero or empty.
        if (count > payload_.size() - position_) {
            failed_ = true;
            position_ = payload_.size();
            return {};
        }
        const auto result = payload_.subspan(position_, count);
        position_ += count;
        return result;
    }
    std::string text() {
        // A missing length byte reads as 0, giving an empty text; the reader is already marked
        // failed, so finish still refuses the message.
        const auto value = bytes(u8());
        return {value.begin(), value.end()};
    }

    // Every field was there and nothing is left over.
    bool whole() const { return !failed_ && position_ == payload_.size(); }

  private:
    std::span<const std::uint8_t> payload_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Turns a decoded message into a failure named after it when a field ran short or bytes were left
// over. For example, a 3-byte hello reads one u16 and leaves one byte, which gives "malformed
// hello".
template <typename T>
Result<T, DecodeError> finish(const Reader& reader, T message, std::string_view name) {
    if (!reader.whole()) {
        return Failure{DecodeError{"malformed " + std::string(name)}};
    }
    return message;
}

}  // namespace

// MessageType has a fixed u8 underlying type, so any byte may be cast to it; values that match no
// case, such as 0x07, fall through to false.
bool isKnownType(std::uint8_t type) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::Hello:
        case MessageType::QueryState:
        case MessageType::SetJob:
        case MessageType::SetState:
        case MessageType::Initialize:
        case MessageType::Exchange:
        case MessageType::Welcome:
        case MessageType::State:
        case MessageType::Progress:
        case MessageType::Result:
        case MessageType::Refusal:
            return true;
    }
    return false;
}

// Values outside the enum's named values fall through to the generic text.
std::string_view describe(FrameError error) {
    switch (error) {
        case FrameError::UnknownType:
            return "unknown message type";
        case FrameError::Oversized:
            return "frame too large";
    }
    return "bad frame";
}

// Once the parser has failed, bytes fed to it are dropped. When every buffered byte has been
// consumed, the buffer is emptied before appending, so it does not keep growing.
void FrameParser::feed(std::span<const std::uint8_t> bytes) {
    if (error_) {
        return;
    }
    if (consumed_ > 0 && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// The length is checked as soon as its four bytes are present, so an oversized frame is refused
// before its payload arrives; the type is checked once the fifth byte is present. For example, 05
// 00 00 00 83 followed by five bytes yields a Progress frame with a 5-byte payload and advances
// consumed_ by 10.
Result<std::optional<Frame>, FrameError> FrameParser::next() {
    if (error_) {
        return Failure{*error_};
    }
    const std::span<const std::uint8_t> rest = std::span(buffer_).subspan(consumed_);
    if (rest.size() >= 4) {
        // The top byte is widened to size_t before shifting, because a byte of 0x80 or more
        // shifted 24 places as an int would overflow.
        const std::size_t length = rest[0] | (rest[1] << 8) | (rest[2] << 16) | (std::size_t{rest[3]} << 24);
        if (length > kMaxPayloadBytes) {
            error_ = FrameError::Oversized;
        } else if (rest.size() >= kHeaderBytes && !isKnownType(rest[4])) {
            error_ = FrameError::UnknownType;
        } else if (rest.size() >= kHeaderBytes + length) {
            Frame frame{static_cast<MessageType>(rest[4]),
                        {rest.begin() + kHeaderBytes, rest.begin() + kHeaderBytes + length}};
            consumed_ += kHeaderBytes + length;
            // Drop what was read once it outweighs what is left, so the buffer stays near one frame.
            if (consumed_ * 2 >= buffer_.size()) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + consumed_);
                consumed_ = 0;
            }
            return std::optional<Frame>(std::move(frame));
        }
    }
    // The buffered bytes are dropped on error; error_ stays set, so later calls return the same
    // failure without parsing.
    if (error_) {
        buffer_.clear();
        consumed_ = 0;
        return Failure{*error_};
    }
    return std::optional<Frame>();
}

// The header is the payload length in four bytes, low first, then the type byte. An empty payload
// gives a five-byte frame, e.g. QueryState is 00 00 00 00 02.
std::vector<std::uint8_t> encodeFrame(MessageType type, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> frame;
    frame.reserve(kHeaderBytes + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    frame.push_back(static_cast<std::uint8_t>(type));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// crc32(0, Z_NULL, 0) gives zlib's initial value. Chaining the calls gives the same CRC as one
// call over the packets joined together, so where packets are split does not change the result.
std::uint32_t packetsCrc(const std::vector<std::vector<std::uint8_t>>& packets) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto& packet : packets) {
        // An empty packet may have no buffer, and zlib takes a null buffer as a request to start over.
        if (packet.empty()) {
            continue;
        }
        crc = crc32(crc, packet.data(), static_cast<uInt>(packet.size()));
    }
    return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> encode(const Hello& message) {
    Writer writer;
    writer.u16(message.version);
    return writer.frame(MessageType::Hello);
}

std::vector<std::uint8_t> encode(const Welcome& message) {
    Writer writer;
    writer.u16(message.version);
    return writer.frame(MessageType::Welcome);
}

// QueryState and Initialize have empty payloads, so they are framed directly without a Writer.
std::vector<std::uint8_t> encodeQueryState() {
    return encodeFrame(MessageType::QueryState, {});
}

std::vector<std::uint8_t> encode(const SetJob& message) {
    Writer writer;
    // Signed fields travel as their bit patterns, and decodeSetJob casts them back, so a window of
    // -1 goes out as FF FF FF FF and comes back as -1.
    writer.u32(static_cast<std::uint32_t>(message.window));
    writer.u16(static_cast<std::uint16_t>(message.flag));
    writer.text(message.statusText);
    writer.text(message.titleText);
    return writer.frame(MessageType::SetJob);
}

std::vector<std::uint8_t> encodeSetState(const CommunicationState& message) {
    Writer writer;
    writer.u16(static_cast<std::uint16_t>(message.state));
    return writer.frame(MessageType::SetState);
}

std::vector<std::uint8_t> encodeState(const CommunicationState& message) {
    Writer writer;
    writer.u16(static_cast<std::uint16_t>(message.state));
    return writer.frame(MessageType::State);
}

std::vector<std::uint8_t> encodeInitialize() {
    return encodeFrame(MessageType::Initialize, {});
}

// The limits are checked before anything is written, so an oversized exchange yields no frame at
// all. The crc field is written as the caller set it and is not computed here.
std::optional<std::vector<std::uint8_t>> encode(const Exchange& message) {
    std::size_t total = 0;
    for (const auto& packet : message.packets) {
        total += packet.size();
    }
    if (message.packets.size() > kMaxPackets || total > kMaxExchangeBytes) {
        return std::nullopt;
    }
    Writer writer;
    writer.u32(message.number);
    writer.text(message.appletId);
    writer.u16(static_cast<std::uint16_t>(message.packets.size()));
    for (const auto& packet : message.packets) {
        writer.u16(static_cast<std::uint16_t>(packet.size()));
        writer.bytes(packet);
    }
    writer.u32(message.crc);
    return writer.frame(MessageType::Exchange);
}

std::vector<std::uint8_t> encode(const Progress& message) {
    Writer writer;
    writer.u32(message.exchange);
    writer.u32(message.received);
    writer.u32(message.total);
    return writer.frame(MessageType::Progress);
}

std::vector<std::uint8_t> encode(const ExchangeResult& message) {
    Writer writer;
    writer.u32(message.exchange);
    writer.u8(static_cast<std::uint8_t>(message.outcome));
    writer.text(message.reply);
    return writer.frame(MessageType::Result);
}

std::vector<std::uint8_t> encode(const Refusal& message) {
    Writer writer;
    writer.text(message.reason);
    return writer.frame(MessageType::Refusal);
}

Result<Hello, DecodeError> decodeHello(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    Hello message{reader.u16()};
    return finish(reader, message, "hello");
}

Result<Welcome, DecodeError> decodeWelcome(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    Welcome message{reader.u16()};
    return finish(reader, message, "welcome");
}

Result<SetJob, DecodeError> decodeSetJob(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    SetJob message;
    message.window = static_cast<std::int32_t>(reader.u32());
    message.flag = static_cast<std::int16_t>(reader.u16());
    message.statusText = reader.text();
    message.titleText = reader.text();
    return finish(reader, std::move(message), "job");
}

Result<CommunicationState, DecodeError> decodeCommunicationState(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    CommunicationState message{static_cast<std::int16_t>(reader.u16())};
    return finish(reader, message, "state");
}

Result<Exchange, DecodeError> decodeExchange(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    Exchange message;
    message.number = reader.u32();
    message.appletId = reader.text();
    // The count is checked before reserve, so a peer cannot make reserve allocate for more than
    // kMaxPackets entries.
    const std::size_t count = reader.u16();
    if (count > kMaxPackets) {
        return Failure{DecodeError{"too many packets"}};
    }
    std::size_t total = 0;
    message.packets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto bytes = reader.bytes(reader.u16());
        total += bytes.size();
        // The running total is checked after each packet, so decoding stops at the first packet
        // that passes the limit instead of copying the rest.
        if (total > kMaxExchangeBytes) {
            return Failure{DecodeError{"exchange too large"}};
        }
        message.packets.emplace_back(bytes.begin(), bytes.end());
    }
    message.crc = reader.u32();
    return finish(reader, std::move(message), "exchange");
}

Result<Progress, DecodeError> decodeProgress(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    Progress message;
    message.exchange = reader.u32();
    message.received = reader.u32();
    message.total = reader.u32();
    return finish(reader, message, "progress");
}

Result<ExchangeResult, DecodeError> decodeExchangeResult(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    ExchangeResult message;
    message.exchange = reader.u32();
    // The raw byte is range-checked rather than the cast enum, and the reply is still read first.
    // Any value above Refused (1), e.g. 2, is refused.
    const std::uint8_t outcome = reader.u8();
    message.outcome = static_cast<ExchangeOutcome>(outcome);
    message.reply = reader.text();
    if (outcome > static_cast<std::uint8_t>(ExchangeOutcome::Refused)) {
        return Failure{DecodeError{"unknown exchange outcome"}};
    }
    return finish(reader, std::move(message), "result");
}

Result<Refusal, DecodeError> decodeRefusal(std::span<const std::uint8_t> payload) {
    Reader reader(payload);
    Refusal message{reader.text()};
    return finish(reader, std::move(message), "refusal");
}

// Any payload byte at all makes the message malformed.
Result<std::monostate, DecodeError> decodeEmpty(std::span<const std::uint8_t> payload) {
    if (!payload.empty()) {
        return Failure{DecodeError{"unexpected payload"}};
    }
    return std::monostate{};
}

}  // namespace tavenmori::link_protocol
