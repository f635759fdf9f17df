/*
 * Drives the emulator's timetable applet directly with hand-built link exchanges and checks its
 * replies, its log and what lands in a temporary store directory. The helpers build exchanges
 * whose crc is computed over their own packets: an announce carrying a two-byte length, and a data
 * exchange cut the way the upload sequence cuts it. Each test makes a fresh applet over the
 * fixture's shared store and log. A data exchange is accepted only after an accepted announce, and
 * a successful store or a reset uses that announce up. Every refused exchange must leave the
 * directory empty.
 */
#include "timetable_applet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/temporary_directory.h"
#include "upload/applet_protocol.h"

namespace tavenmori::emu {
namespace {

namespace fs = std::filesystem;
namespace lp = link_protocol;
using Bytes = std::vector<std::uint8_t>;
using Packets = std::vector<Bytes>;

// The crc is taken before the packets are moved into the result, so each exchange starts out
// consistent. Tests that want a mismatch change .crc afterwards, and a different appletId
// exercises the refusal for another applet.
lp::Exchange exchange(Packets packets, std::string appletId = applet::kId) {
    const std::uint32_t crc = lp::packetsCrc(packets);
    return {.appletId = std::move(appletId), .packets = std::move(packets), .crc = crc};
}

lp::Exchange announce(std::size_t length) {
    // The length goes low byte first in two bytes. For example, 125 becomes {125, 0} and 20001
    // (0x4E21) becomes {0x21, 0x4E}.
    return exchange({{applet::kAnnounceCommand},
                     {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)}});
}

// The data exchange as the upload sequence sends it: the command, then packets of 120 bytes.
lp::Exchange dataExchange(const Bytes& image) {
    // The first packet holds only the command byte, and the image follows in 120-byte slices with
    // the last one shorter. A 125-byte image gives the command, then 120 bytes, then 5 bytes.
    Packets packets = {{applet::kDataCommand}};
    for (std::size_t offset = 0; offset < image.size(); offset += 120) {
        packets.emplace_back(image.begin() + offset, image.begin() + std::min(image.size(), offset + 120));
    }
    return exchange(std::move(packets));
}

// The exchange number is left at its default, as it is in the exchanges these helpers build, so
// this compares equal to their answers.
lp::ExchangeResult completed(std::string reply) {
    return {.outcome = lp::ExchangeOutcome::Completed, .reply = std::move(reply)};
}

class TimetableAppletTest : public ::testing::Test {
  protected:
    // Each call makes a new applet over the same store_ and log_, so nothing carries over between
    // applets except the files and the log text. The default memory of 20001 bytes is the largest
    // length an announce may give.
    TimetableApplet applet(std::size_t memory = 20001) { return TimetableApplet(memory, store_, log_); }
    fs::path stored() const { return directory_.path() / TimetableStore::kCurrentName; }

    test::TemporaryDirectory directory_;
    // This must stay declared after directory_, because members are initialised in declaration
    // order and the store opens that directory's path.
    TimetableStore store_ = TimetableStore::open(directory_.path()).value();
    std::ostringstream log_;
};

TEST_F(TimetableAppletTest, AnnounceAcceptsWhatFitsTheMemory) {
    struct Case {
        std::size_t length;
        std::size_t memory;
        const char* reply;
    };
    // The cases cover a length equal to the memory (accepted), one byte more (refused), and zero
    // (refused), at two memory sizes.
    for (const Case& c : {Case{125, 20001, "4f4b"}, Case{20001, 20001, "4f4b"}, Case{20002, 20001, "4552"},
                          Case{100, 100, "4f4b"}, Case{101, 100, "4552"}, Case{0, 20001, "4552"}}) {
        TimetableApplet tested = applet(c.memory);
        EXPECT_EQ(tested.handle(announce(c.length)), completed(c.reply)) << c.length << " in " << c.memory;
        // The applet records an announced length only when it accepts the announce.
        EXPECT_EQ(tested.announcedLength().has_value(), std::string(c.reply) == "4f4b");
    }
}

TEST_F(TimetableAppletTest, StoresAnAnnouncedIntactImageOnceAndSummarisesIt) {
    const Bytes image = test::workedExampleImage();
    TimetableApplet tested = applet();
    ASSERT_EQ(tested.handle(announce(image.size())), completed("4f4b"));
    EXPECT_EQ(tested.handle(dataExchange(image)), completed("4f4b"));

    std::ifstream file(stored(), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), image);
    // The summary is the logged result for the worked example image.
    EXPECT_NE(log_.str().find("stored timetable.bin: 125 bytes, 1 file, 2 blocks, 5 departures"),
              std::string::npos)
        << log_.str();
    // The announce is used up.
    EXPECT_EQ(tested.handle(dataExchange(image)).reply, "4e47 not announced");
}

TEST_F(TimetableAppletTest, AnswersCarryTheExchangeNumber) {
    const Bytes image = test::workedExampleImage();
    TimetableApplet tested = applet();
    lp::Exchange announced = announce(image.size());
    // The answer echoes the exchange's number whether the exchange is completed or refused.
    announced.number = 7;
    EXPECT_EQ(tested.handle(announced), (lp::ExchangeResult{7, lp::ExchangeOutcome::Completed, "4f4b"}));
    lp::Exchange tampered = dataExchange(image);
    tampered.number = 8;
    tampered.crc ^= 1;
    EXPECT_EQ(tested.handle(tampered),
              (lp::ExchangeResult{8, lp::ExchangeOutcome::Refused, "4e47 crc mismatch"}));
}

TEST_F(TimetableAppletTest, RefusesAndStoresNothingUnlessEverythingHolds) {
    const Bytes image = test::workedExampleImage();
    Bytes broken = image;
    broken[0] = 0x05;  // the next file section would start inside this one
    Bytes longer = image;
    longer.push_back(0);
    lp::Exchange tampered = dataExchange(image);
    // Packet 1 is the first 120-byte slice, so this flips image byte 7 while the crc still covers
    // the unchanged packets.
    tampered.packets[1][7] ^= 0x01;

    struct Case {
        const char* name;
        lp::Exchange exchange;
        std::string reply;  // the start of it
    };
    // The reply field is a prefix matched with starts_with, so the bad-image case need not spell
    // out the decoder's reason.
    const std::vector<Case> cases = {
        {"another applet", exchange({{applet::kDataCommand}}, "00860644e0050911d595729a09dc9a8e35"),
         "4e47 no applet 00860644e0050911d595729a09dc9a8e35"},
        {"crc mismatch", tampered, "4e47 crc mismatch"},
        {"short by a byte", dataExchange(Bytes(image.begin(), image.end() - 1)),
         "4e47 length mismatch: 124 of 125 bytes"},
        {"a byte too many", dataExchange(longer), "4e47 length mismatch: 126 of 125 bytes"},
        {"image that does not decode", dataExchange(broken), "4e47 bad image: "},
        {"no command", exchange({}), "4e47 no command"},
        {"unknown command", exchange({{3}}), "4e47 unknown command"},
        {"announce without its length", exchange({{applet::kAnnounceCommand}}), "4e47 bad announce"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh applet with an accepted announce of 125 bytes. The refusal
        // then comes from the case itself and not from a missing announce.
        TimetableApplet tested = applet();
        ASSERT_EQ(tested.handle(announce(image.size())), completed("4f4b"));
        const lp::ExchangeResult result = tested.handle(c.exchange);
        EXPECT_EQ(result.outcome, lp::ExchangeOutcome::Refused) << c.name;
        EXPECT_TRUE(result.reply.starts_with(c.reply)) << c.name << ": " << result.reply;
        // Nothing at all may be written on refusal, not even a staged file.
        EXPECT_TRUE(fs::is_empty(directory_.path())) << c.name;
    }

    TimetableApplet unannounced = applet();
    EXPECT_EQ(unannounced.handle(dataExchange(image)).reply, "4e47 not announced");
    TimetableApplet resetAfterAnnounce = applet();
    ASSERT_EQ(resetAfterAnnounce.handle(announce(image.size())), completed("4f4b"));
    // A reset drops the accepted announce, so the data exchange that follows is refused.
    resetAfterAnnounce.reset();
    EXPECT_EQ(resetAfterAnnounce.handle(dataExchange(image)).reply, "4e47 not announced");
    EXPECT_TRUE(fs::is_empty(directory_.path()));
}

}  // namespace
}  // namespace tavenmori::emu
