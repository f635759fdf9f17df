/*
 * Answers link exchanges as the emulated device's timetable applet. The checks run in order:
 * applet id, then CRC, then a first packet holding just one command byte, which chooses the
 * handler. An announce records a length that fits the free memory. The next data exchange uses it
 * up, checks the byte count and decodes the image before the store receives it. Refusals carry the
 * refused reply and a reason; an announce that does not fit is completed with the error reply
 * instead.
 */
#include "timetable_applet.h"

#include <string>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "upload/applet_protocol.h"

namespace tavenmori::emu {

namespace lp = link_protocol;

namespace {

lp::ExchangeResult completed(std::string reply) {
    return {.outcome = lp::ExchangeOutcome::Completed, .reply = std::move(reply)};
}

lp::ExchangeResult refused(const std::string& why) {
    return {.outcome = lp::ExchangeOutcome::Refused, .reply = std::string(applet::kReplyRefused) + " " + why};
}

// For example, plural(1, "file") is "1 file" and plural(0, "block") is "0 blocks".
std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// The number is set after answer, so every path, refusals included, returns the exchange's own
// number.
lp::ExchangeResult TimetableApplet::handle(const lp::Exchange& exchange) {
    lp::ExchangeResult result = answer(exchange);
    result.exchange = exchange.number;
    return result;
}

lp::ExchangeResult TimetableApplet::answer(const lp::Exchange& exchange) {
    if (exchange.appletId != applet::kId) {
        return refused("no applet " + exchange.appletId);
    }
    if (lp::packetsCrc(exchange.packets) != exchange.crc) {
        return refused("crc mismatch");
    }
    if (exchange.packets.empty() || exchange.packets.front().size() != 1) {
        return refused("no command");
    }
    switch (exchange.packets.front().front()) {
        case applet::kAnnounceCommand:
            return announce(exchange);
        case applet::kDataCommand:
            return receiveImage(exchange);
        default:
            return refused("unknown command");
    }
}

// Cleared first, so a bad or oversized announce leaves nothing announced for a later data
// exchange.
lp::ExchangeResult TimetableApplet::announce(const lp::Exchange& exchange) {
    announced_.reset();
    if (exchange.packets.size() != 2 || exchange.packets[1].size() != 2) {
        return refused("bad announce");
    }
    // Little-endian: bytes 0x21 then 0x4E give 0x4E21, which is 20001, the default free memory and
    // so a length that fits.
    const std::size_t length = exchange.packets[1][0] | (exchange.packets[1][1] << 8);
    const bool fits = length >= 1 && length <= memoryBytes_;
    log_ << "announce: " << length << " bytes, " << memoryBytes_
         << " free: " << (fits ? applet::kReplyOk : applet::kReplyError) << std::endl;
    if (!fits) {
        return completed(std::string(applet::kReplyError));
    }
    announced_ = length;
    return completed(std::string(applet::kReplyOk));
}

lp::ExchangeResult TimetableApplet::receiveImage(const lp::Exchange& exchange) {
    const std::optional<std::size_t> announced = announced_;
    // One data exchange per announce, whatever becomes of it.
    announced_.reset();
    if (!announced) {
        return refused("not announced");
    }
    std::vector<std::uint8_t> image;
    image.reserve(*announced);
    // Packet 0 is the command byte; the image is every later packet joined in order.
    for (std::size_t i = 1; i < exchange.packets.size(); ++i) {
        image.insert(image.end(), exchange.packets[i].begin(), exchange.packets[i].end());
    }
    // For example, an announce of 100 bytes followed by packets holding 99 is refused as "99 of
    // 100 bytes".
    if (image.size() != *announced) {
        return refused("length mismatch: " + std::to_string(image.size()) + " of " +
                       std::to_string(*announced) + " bytes");
    }
    const auto decoded = TimetableImageDecoder::decode(image);
    if (!decoded) {
        return refused("bad image: " + reasonText(decoded.error()) + " at offset " +
                       std::to_string(decoded.error().offset));
    }
    // Only an image of the announced length that decodes reaches the store.
    if (const auto stored = store_.store(image); !stored) {
        return refused("store failed: " + stored.error().reason);
    }

    // The totals are only for the log line.
    std::size_t blocks = 0;
    std::size_t departures = 0;
    for (const DecodedFile& file : decoded.value().files) {
        blocks += file.blocks.size();
        for (const DecodedBlock& block : file.blocks) {
            departures += block.departures.size();
        }
    }
    log_ << "stored " << TimetableStore::kCurrentName << ": " << image.size() << " bytes, "
         << plural(decoded.value().files.size(), "file") << ", " << plural(blocks, "block") << ", "
         << plural(departures, "departure") << std::endl;
    return completed(std::string(applet::kReplyOk));
}

}  // namespace tavenmori::emu
