/*
 * Tests the link protocol's framing and message codecs. A FrameParser takes bytes in any pieces
 * through feed(), and next() gives an error, nothing yet, or one frame; drain and parseInPieces
 * gather these so each case can be checked at every split point. The message tests encode each
 * message, parse its frame back and decode the payload. Further tests pin the little-endian byte
 * layout, the packet and size bounds of an Exchange in both directions, and the CRC taken over all
 * packets.
 */
#include "upload/link_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavenmori::link_protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends b to a copy of a, so frames can be written one after another as a stream would carry
// them.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Parsed {
    std::vector<Frame> frames;
    std::optional<FrameError> error;
    bool operator==(const Parsed&) const = default;
};

// Takes every frame the parser can give now.
void drain(FrameParser& parser, Parsed& parsed) {
    // A failed next() ends the drain and keeps its error; an empty value means the parser needs
    // more bytes before it can give a frame.
    for (;;) {
        auto next = parser.next();
        if (!next) {
            parsed.error = next.error();
            return;
        }
        if (!next.value()) {
            return;
        }
        parsed.frames.push_back(std::move(*next.value()));
    }
}

// Split 0 puts every byte in the second feed and split equal to the size leaves the second feed
// empty, so feeding nothing is covered at both ends.
Parsed parseInPieces(const Bytes& bytes, std::size_t split) {
    FrameParser parser;
    Parsed parsed;
    parser.feed(std::span(bytes).first(split));
    drain(parser, parsed);
    parser.feed(std::span(bytes).subspan(split));
    drain(parser, parsed);
    return parsed;
}

struct ParserCase {
    const char* name;
    Bytes bytes;
    Parsed expected;
};

// Four little-endian length bytes (here 2), the type byte, then the payload; kQuery has length 0
// and so no payload.
const Bytes kHello = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
const Bytes kQuery = {0x00, 0x00, 0x00, 0x00, 0x02};
const Frame kHelloFrame{MessageType::Hello, {0x01, 0x00}};
const Frame kQueryFrame{MessageType::QueryState, {}};

// In the bound case the length bytes 01 00 01 00, read little-endian, give 65537. A header whose
// payload has not fully arrived yields neither a frame nor an error, and parsing stops at the
// first error.
const std::vector<ParserCase> kParserCases = {
    {"nothing", {}, {}},
    {"empty payload", kQuery, {{kQueryFrame}, {}}},
    {"hello", kHello, {{kHelloFrame}, {}}},
    {"two frames", kHello + kQuery, {{kHelloFrame, kQueryFrame}, {}}},
    {"header only, payload still to come", {0x03, 0x00, 0x00, 0x00, 0x84, 0x00}, {}},
    {"length one over the bound", {0x01, 0x00, 0x01, 0x00, 0x06}, {{}, FrameError::Oversized}},
    {"largest length", {0xff, 0xff, 0xff, 0xff, 0x06}, {{}, FrameError::Oversized}},
    {"type zero", {0x00, 0x00, 0x00, 0x00, 0x00}, {{}, FrameError::UnknownType}},
    {"unknown type after a good frame",
     kQuery + Bytes{0x01, 0x00, 0x00, 0x00, 0x7f, 0x00},
     {{kQueryFrame}, FrameError::UnknownType}},
    {"good frame after an error is not read",
     Bytes{0x00, 0x00, 0x00, 0x00, 0x86} + kQuery,
     {{}, FrameError::UnknownType}},
};

// Every split point from 0 to the full size, then one byte per feed with a drain after each, must
// give the same frames and error.
TEST(FrameParser, GivesTheSameFramesWhereverTheBytesAreSplit) {
    for (const ParserCase& c : kParserCases) {
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            EXPECT_EQ(parseInPieces(c.bytes, split), c.expected) << c.name << ", split at " << split;
        }
        FrameParser parser;
        Parsed byteByByte;
        for (const std::uint8_t byte : c.bytes) {
            parser.feed(std::span(&byte, 1));
            drain(parser, byteByByte);
        }
        EXPECT_EQ(byteByByte, c.expected) << c.name << ", byte by byte";
    }
}

TEST(FrameParser, TakesTheLargestPayloadAndStaysFailedAfterAnError) {
    const Bytes large = encodeFrame(MessageType::Exchange, Bytes(kMaxPayloadBytes, 0xab));
    // Splits at 0, inside the header (4), just after it (5) and before the last payload byte each
    // give the one whole frame.
    for (const std::size_t split : {std::size_t{0}, std::size_t{4}, std::size_t{5}, large.size() - 1}) {
        const Parsed parsed = parseInPieces(large, split);
        ASSERT_EQ(parsed.frames.size(), 1U);
        EXPECT_EQ(parsed.frames[0].payload.size(), kMaxPayloadBytes);
        EXPECT_FALSE(parsed.error);
    }

    // After an Oversized header the parser stays failed even when a good frame follows, and
    // buffered() shows it holds none of the bytes.
    FrameParser parser;
    parser.feed(Bytes{0x01, 0x00, 0x01, 0x00});
    EXPECT_FALSE(parser.next());
    parser.feed(kQuery);
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.buffered(), 0U);
}

// Encodes a message, reads its frame back and decodes it with `decode`.
template <typename Message, typename Decode>
void expectRoundTrip(const Bytes& encoded, MessageType type, const Message& message, Decode decode) {
    FrameParser parser;
    parser.feed(encoded);
    auto next = parser.next();
    ASSERT_TRUE(next && next.value());
    EXPECT_EQ(next.value()->type, type);
    const Bytes& payload = next.value()->payload;
    const auto decoded = decode(payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), message);
    // A payload a byte short or a byte long is not the message.
    if (!payload.empty()) {
        EXPECT_FALSE(decode(std::span(payload).first(payload.size() - 1)));
    }
    // The long form is checked even for an empty payload, which has no shorter form.
    EXPECT_FALSE(decode(payload + Bytes{0}));
}

TEST(LinkMessages, RoundTripAndRefuseWrongLengths) {
    expectRoundTrip(encode(Hello{7}), MessageType::Hello, Hello{7}, decodeHello);
    expectRoundTrip(encode(Welcome{1}), MessageType::Welcome, Welcome{1}, decodeWelcome);
    const SetJob job{-5, -1, "\x8e\x9e\x8d\x8f", "Quorvel TimeTable data taransmitter"};
    expectRoundTrip(encode(job), MessageType::SetJob, job, decodeSetJob);
    expectRoundTrip(encodeSetState({-1}), MessageType::SetState, CommunicationState{-1},
                    decodeCommunicationState);
    expectRoundTrip(encodeState({0}), MessageType::State, CommunicationState{0}, decodeCommunicationState);
    const Exchange exchange{3, "00860644e0050911d595729a09dc9a8e34", {{1}, {0x7d, 0x00}, {}}, 0x12345678};
    expectRoundTrip(*encode(exchange), MessageType::Exchange, exchange, decodeExchange);
    expectRoundTrip(encode(Progress{3, 120, 20002}), MessageType::Progress, Progress{3, 120, 20002},
                    decodeProgress);
    const ExchangeResult result{3, ExchangeOutcome::Refused, "4e47 crc mismatch"};
    expectRoundTrip(encode(result), MessageType::Result, result, decodeExchangeResult);
    expectRoundTrip(encode(Refusal{"too many clients"}), MessageType::Refusal, Refusal{"too many clients"},
                    decodeRefusal);
    EXPECT_TRUE(decodeEmpty({}));
    EXPECT_FALSE(decodeEmpty(Bytes{0}));
}

TEST(LinkMessages, LayoutIsLittleEndianWithLengthPrefixedTexts) {
    // The SetJob payload is 10 bytes: the first field as four little-endian bytes, -1 as the two
    // bytes ff ff, "ab" after a one-byte length 2, and the empty text as a lone 0.
    EXPECT_EQ(encode(SetJob{0x01020304, -1, "ab", ""}),
              (Bytes{0x0a, 0, 0, 0, 0x03, 0x04, 0x03, 0x02, 0x01, 0xff, 0xff, 0x02, 'a', 'b', 0x00}));
    // Payload of 19: exchange number, text "X" after its length 1, a two-byte packet count of 2,
    // each packet after its own two-byte length, then the four CRC bytes.
    EXPECT_EQ(*encode(Exchange{0x0a0b0c0d, "X", {{1}, {0x7d, 0x00}}, 0xa1b2c3d4}),
              (Bytes{0x13, 0,    0,    0,    0x06, 0x0d, 0x0c, 0x0b, 0x0a, 0x01, 'X',  0x02,
                     0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x7d, 0x00, 0xd4, 0xc3, 0xb2, 0xa1}));
    // Three four-byte fields, with 20002 as 22 4e 00 00; in the Result the outcome Refused is the
    // single byte 1, followed by the length-prefixed text.
    EXPECT_EQ(encode(Progress{5, 120, 20002}),
              (Bytes{0x0c, 0, 0, 0, 0x83, 0x05, 0, 0, 0, 0x78, 0, 0, 0, 0x22, 0x4e, 0, 0}));
    EXPECT_EQ(encode(ExchangeResult{5, ExchangeOutcome::Refused, "NG"}),
              (Bytes{0x08, 0, 0, 0, 0x84, 0x05, 0, 0, 0, 0x01, 0x02, 'N', 'G'}));
    // Texts are cut at their bound.
    const Bytes longRefusal = encode(Refusal{std::string(300, 'x')});
    const auto cut = decodeRefusal(std::span(longRefusal).subspan(kHeaderBytes));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut.value().reason, std::string(kMaxTextBytes, 'x'));
}

TEST(LinkMessages, ExchangesAreBoundedBothWays) {
    // The packet count and the sum of packet bytes are both bounded: the limit itself encodes,
    // while one packet or one byte more gives no bytes.
    EXPECT_TRUE(encode(Exchange{1, "", std::vector<Bytes>(kMaxPackets), 0}));
    EXPECT_FALSE(encode(Exchange{1, "", std::vector<Bytes>(kMaxPackets + 1), 0}));
    EXPECT_TRUE(encode(Exchange{1, "", {Bytes(kMaxExchangeBytes)}, 0}));
    EXPECT_FALSE(encode(Exchange{1, "", {Bytes(kMaxExchangeBytes), Bytes(1)}, 0}));

    // What an encoder would refuse is refused when it arrives.
    Bytes tooMany = {0x01,
                     0x00,
                     0x00,
                     0x00,
                     0x00,
                     static_cast<std::uint8_t>((kMaxPackets + 1) & 0xff),
                     static_cast<std::uint8_t>((kMaxPackets + 1) >> 8)};
    // Exchange 1 with empty text and a count of kMaxPackets + 1, low byte first; each packet gets
    // a zero length and four CRC bytes follow, so only the count breaks the bound.
    tooMany.resize(tooMany.size() + 2 * (kMaxPackets + 1) + 4, 0);
    EXPECT_FALSE(decodeExchange(tooMany));
    Bytes tooLarge = {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x21, 0x4e};  // 20001 bytes, then 2 more
    tooLarge.resize(tooLarge.size() + 20001, 0);
    tooLarge.insert(tooLarge.end(), {0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0});
    EXPECT_FALSE(decodeExchange(tooLarge));

    EXPECT_FALSE(
        decodeExchangeResult(Bytes{0x01, 0x00, 0x00, 0x00, 0x02, 0x00}));  // an outcome that does not exist
}

// The empty middle packet and the split across packets leave the sum unchanged, and no packets at
// all give 0.
TEST(LinkMessages, PacketsCrcIsZlibCrc32OfAllBytesInOrder) {
    // CRC-32 of "123456789" is the standard check value.
    EXPECT_EQ(packetsCrc({{'1', '2', '3'}, {}, {'4', '5', '6', '7', '8', '9'}}), 0xCBF43926U);
    EXPECT_EQ(packetsCrc({}), 0U);
}

}  // namespace
}  // namespace tavenmori::link_protocol
