// The link server's view of a client: arbitrary bytes, in arbitrary pieces, through the frame parser and
// the message decoders. Beyond not crashing: the parser holds a bounded amount, and every message that
// decodes encodes back to exactly the frame it came from.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "upload/link_protocol.h"

namespace {

using namespace tavenmori::link_protocol;
using Bytes = std::vector<std::uint8_t>;

// An undecodable payload passes; a decoded one must encode back to the very bytes of its frame, or
// the fuzzer aborts so the input is kept.
template <typename Decoded, typename Encode>
void checkRoundTrip(const Frame& frame, const Decoded& decoded, Encode encodeMessage) {
    if (!decoded) {
        return;
    }
    if (Bytes(encodeMessage(decoded.value())) != encodeFrame(frame.type, frame.payload)) {
        std::abort();
    }
}

void checkFrame(const Frame& frame) {
    // The parser must never hand out a payload larger than the protocol allows.
    if (frame.payload.size() > kMaxPayloadBytes) {
        std::abort();
    }
    const std::span<const std::uint8_t> payload = frame.payload;
    switch (frame.type) {
        case MessageType::Hello:
            return checkRoundTrip(frame, decodeHello(payload), [](const Hello& m) { return encode(m); });
        case MessageType::Welcome:
            return checkRoundTrip(frame, decodeWelcome(payload), [](const Welcome& m) { return encode(m); });
        case MessageType::SetJob:
            return checkRoundTrip(frame, decodeSetJob(payload), [](const SetJob& m) { return encode(m); });
        // SetState and State share a decoder, so each is encoded with its own type's encoder to
        // get its frame back.
        case MessageType::SetState:
            return checkRoundTrip(frame, decodeCommunicationState(payload),
                                  [](const CommunicationState& m) { return encodeSetState(m); });
        case MessageType::State:
            return checkRoundTrip(frame, decodeCommunicationState(payload),
                                  [](const CommunicationState& m) { return encodeState(m); });
        case MessageType::Exchange:
            // Encoding an exchange can fail, so a failure here is treated as a broken round trip.
            return checkRoundTrip(frame, decodeExchange(payload), [](const Exchange& m) {
                const auto encoded = encode(m);
                if (!encoded) {
                    std::abort();  // a decoded exchange is always within the bounds
                }
                return *encoded;
            });
        case MessageType::Progress:
            return checkRoundTrip(frame, decodeProgress(payload),
                                  [](const Progress& m) { return encode(m); });
        case MessageType::Result:
            return checkRoundTrip(frame, decodeExchangeResult(payload),
                                  [](const ExchangeResult& m) { return encode(m); });
        case MessageType::Refusal:
            return checkRoundTrip(frame, decodeRefusal(payload), [](const Refusal& m) { return encode(m); });
        // Messages without a payload round-trip only when decodeEmpty accepts what came.
        case MessageType::QueryState:
            return checkRoundTrip(frame, decodeEmpty(payload), [](auto) { return encodeQueryState(); });
        case MessageType::Initialize:
            return checkRoundTrip(frame, decodeEmpty(payload), [](auto) { return encodeInitialize(); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the size of the pieces the stream arrives in.
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    FrameParser parser;
    // For example, a first byte of 0 feeds one byte at a time, and 255 feeds 256 bytes at a time.
    for (std::size_t offset = 0; offset < stream.size(); offset += piece) {
        parser.feed(stream.subspan(offset, std::min(piece, stream.size() - offset)));
        // All whole frames are taken after each piece; the loop stops at an error or when no whole
        // frame is buffered yet.
        while (true) {
            auto next = parser.next();
            if (!next || !next.value()) {
                break;
            }
            checkFrame(*next.value());
        }
        // The parser may hold at most one header and a largest payload still incomplete, plus the
        // piece just fed.
        if (parser.buffered() > kHeaderBytes + kMaxPayloadBytes + piece) {
            std::abort();
        }
    }
    return 0;
}
