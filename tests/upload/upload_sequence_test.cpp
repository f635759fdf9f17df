#include "upload/upload_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/scripted_device_link.h"
#include "testing/upload_calls.h"

namespace tavenmori {
namespace {

using Log = test::CallLog;
using test::announceLog;
using test::kBegin;
using test::kRelease;
using test::kSetJob;
using test::kStatusText;
using test::operator+;
using test::patternImage;
using test::ScriptedDeviceLink;

constexpr WindowHandle kWindow = test::kUploadWindow;

UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {kind, 0, {}};
}

UploadOutcome failed(std::int32_t status, std::string reply, bool imageTaken = false) {
    return {UploadOutcome::Kind::TransferFailed, status, std::move(reply), imageTaken};
}

TEST(UploadSequence, ConnectFailedMakesNoFurtherCall) {
    ScriptedDeviceLink link;
    link.connectResult = 0;
    EXPECT_EQ(UploadSequence::run(patternImage(3), 3, kWindow, link),
              outcome(UploadOutcome::Kind::ConnectFailed));
    EXPECT_EQ(link.calls, Log{"ConnectServer()"});
}

TEST(UploadSequence, ConnectFailedCarriesWhatTheLinkSaysWentWrong) {
    ScriptedDeviceLink link;
    link.connectResult = 0;
    link.linkProblem = LinkProblem{.code = LinkProblem::Code::ServerFull, .text = "too many clients"};
    EXPECT_EQ(UploadSequence::run(patternImage(3), 3, kWindow, link),
              (UploadOutcome{.kind = UploadOutcome::Kind::ConnectFailed, .problem = link.linkProblem}));
    EXPECT_EQ(link.calls, Log{"ConnectServer()"});
}

// A busy link is left at once, and the connection with it, so that it holds no place of the server's.
TEST(UploadSequence, LinkBusyOnlyDisconnects) {
    ScriptedDeviceLink link;
    link.communicationState = -1;
    EXPECT_EQ(UploadSequence::run(patternImage(3), 3, kWindow, link), outcome(UploadOutcome::Kind::LinkBusy));
    EXPECT_EQ(link.calls, (Log{"ConnectServer()", "GetCommunicationState()", "DisConnectServer()"}));
}

TEST(UploadSequence, CompletedSendsAnnounceThenData) {
    ScriptedDeviceLink link;
    link.exchanges = {{0, 0, link_status::kCompleted}, {0, link_status::kCompleted}};
    link.replies = {"4f4b", "4f4b"};
    TimetableImage image;
    image.bytes[0] = 0x00;
    image.bytes[1] = 0xFF;
    image.bytes[2] = 0x41;
    image.length = 3;

    EXPECT_EQ(UploadSequence::run(image, 3, -7, link), outcome(UploadOutcome::Kind::Completed));
    const Log expected = {
        "ConnectServer()",
        "GetCommunicationState()",
        "SetJob(-7," + kStatusText + ",Quorvel TimeTable data taransmitter,-1)",
        "SetCommunicationState(-1)",
        "InitializeServer()",
        kBegin,
        "Send_1byteHexNumData(5,1)",
        "PackData()",
        "Send_2byteHexNumData(5,3)",
        "PackData()",
        "SetReceiveMode(2,)",
        "StartCommunication()",
        "GetServerStatus()=0",
        "GetServerStatus()=0",
        "GetServerStatus()=1",
        "EndCommToApplet()",
        "Get_SWData(zeroed)",
        kBegin,
        "Send_1byteHexNumData(5,2)",
        "PackData()",
        "Send_1byteHexNumData(5,0)",
        "Send_1byteHexNumData(5,255)",
        "Send_1byteHexNumData(5,65)",
        "PackData()",
        "StartCommunication()",
        "GetServerStatus()=0",
        "GetServerStatus()=1",
        "EndCommToApplet()",
        "Get_SWData(zeroed)",
        "SetCommunicationState(0)",
        "DisConnectServer()",
    };
    EXPECT_EQ(link.calls, expected);
}

TEST(UploadSequence, RefusedAnnounceGivesDeviceOutOfMemory) {
    ScriptedDeviceLink link;
    link.exchanges = {{0, link_status::kCompleted}};
    link.replies = {"4552 more text"};
    EXPECT_EQ(UploadSequence::run(patternImage(300), 300, kWindow, link),
              outcome(UploadOutcome::Kind::DeviceOutOfMemory));
    EXPECT_EQ(link.calls,
              (announceLog(300) +
               Log{"GetServerStatus()=0", "GetServerStatus()=1", "EndCommToApplet()", "Get_SWData(zeroed)"} +
               kRelease));
}

// Neither code: the status that ended the announce and the whole reply, up to its first zero byte.
TEST(UploadSequence, OtherRepliesGiveTransferFailed) {
    struct Case {
        std::string reply;
        std::int32_t status;
        std::string expectedReply;
    };
    const Case cases[] = {
        {"4F4B", 1, "4F4B"},
        {"4f4", 1, "4f4"},
        {"", link_status::kNoAnswer, ""},
        {"6e6f20737563682061707031657421", 7, "6e6f20737563682061707031657421"},
        {" 4f4b", 1, " 4f4b"},
        {"4e47 bad announce", link_status::kRefusedByApplet, "4e47 bad announce"},
        {std::string("4e47 a") + '\0' + "b", link_status::kRefusedByApplet, "4e47 a"},
        {std::string(300, 'x'), 1, std::string(kReplyBufferBytes - 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedDeviceLink link;
        link.exchanges = {{0, c.status}};
        link.replies = {c.reply};
        EXPECT_EQ(UploadSequence::run(patternImage(10), 10, kWindow, link),
                  failed(c.status, c.expectedReply));
        EXPECT_EQ(link.calls, (announceLog(10) +
                               Log{"GetServerStatus()=0", "GetServerStatus()=" + std::to_string(c.status),
                                   "EndCommToApplet()", "Get_SWData(zeroed)"} +
                               kRelease));
    }
}

TEST(UploadSequence, FirstStatusAlreadyEndedGoesStraightToTheReply) {
    ScriptedDeviceLink link;
    link.exchanges = {{link_status::kRefusedByApplet}};
    link.replies = {"0000"};
    EXPECT_EQ(UploadSequence::run(patternImage(10), 10, kWindow, link),
              failed(link_status::kRefusedByApplet, "0000"));
    EXPECT_EQ(link.calls, (announceLog(10) +
                           Log{"GetServerStatus()=5", "EndCommToApplet()", "Get_SWData(zeroed)"} + kRelease));
}

// A data exchange that did not complete is a failure, reported with its own status and reply.
TEST(UploadSequence, FailedDataExchangeGivesTransferFailed) {
    ScriptedDeviceLink link;
    link.exchanges = {{link_status::kCompleted}, {0, 0, link_status::kConnectionLost}};
    link.replies = {"4f4b", "636f6e6e656374696f6e206c6f7374"};
    TimetableImage image = patternImage(2);

    EXPECT_EQ(UploadSequence::run(image, 2, kWindow, link),
              failed(link_status::kConnectionLost, "636f6e6e656374696f6e206c6f7374"));
    EXPECT_EQ(link.calls,
              (announceLog(2) +
               Log{"GetServerStatus()=1", "EndCommToApplet()", "Get_SWData(zeroed)", kBegin,
                   "Send_1byteHexNumData(5,2)", "PackData()", "Send_1byteHexNumData(5,3)",
                   "Send_1byteHexNumData(5,10)", "PackData()", "StartCommunication()", "GetServerStatus()=0",
                   "GetServerStatus()=0", "GetServerStatus()=3", "EndCommToApplet()", "Get_SWData(zeroed)"} +
               kRelease));
}

TEST(UploadSequence, LengthOutsideTheImageIsRefusedWithoutTouchingTheLink) {
    for (std::size_t length : {std::size_t{0}, kImageCapacity + 1}) {
        SCOPED_TRACE(length);
        ScriptedDeviceLink link;
        UploadOutcome ownFault = failed(link_status::kProtocolError, "");
        ownFault.problem = LinkProblem{.code = LinkProblem::Code::ExchangeTooLarge};
        EXPECT_EQ(UploadSequence::run(patternImage(5), length, kWindow, link), ownFault);
        EXPECT_TRUE(link.calls.empty());
    }
}

TEST(UploadSequence, SplitsTheImageIntoPackets) {
    std::vector<std::size_t> fullImage(166, 120);
    fullImage.push_back(81);
    const struct {
        std::size_t length;
        std::vector<std::size_t> packetSizes;
    } cases[] = {
        {1, {1}},        {120, {120}},      {121, {121}},       {122, {120, 2}},
        {125, {120, 5}}, {241, {120, 121}}, {20001, fullImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedDeviceLink link;
        link.replies = {"4f4b", "4f4b"};
        const TimetableImage image = patternImage(c.length);
        ASSERT_EQ(UploadSequence::run(image, c.length, kWindow, link),
                  outcome(UploadOutcome::Kind::Completed));

        ASSERT_GE(link.packets.size(), 3u);
        EXPECT_EQ(link.packets[0], std::vector<std::uint8_t>{1});
        EXPECT_EQ(link.packets[1], (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.length & 0xFF),
                                                              static_cast<std::uint8_t>(c.length >> 8)}));
        EXPECT_EQ(link.packets[2], std::vector<std::uint8_t>{2});
        std::vector<std::size_t> sizes;
        for (std::size_t i = 3; i < link.packets.size(); ++i) {
            sizes.push_back(link.packets[i].size());
        }
        EXPECT_EQ(sizes, c.packetSizes);
        const auto sent = link.bytesFrom(3);
        EXPECT_EQ(sent, std::vector<std::uint8_t>(image.view().begin(), image.view().end()));
    }
}

// After a completed data exchange the reply is read: no reply, the applet's error code or its refusal
// fail the upload with the status and the whole reply, the device having had every byte; anything else is
// the applet's answer to a stored image.
TEST(UploadSequence, CompletedDataExchangeNeedsTheAppletsWordThatItStored) {
    struct Case {
        std::string reply;
        UploadOutcome expected;
    };
    const Case cases[] = {
        {"4552", failed(link_status::kCompleted, "4552", true)},
        {"4552 store failed: no space", failed(link_status::kCompleted, "4552 store failed: no space", true)},
        {"", failed(link_status::kCompleted, "", true)},
        {"4e47", failed(link_status::kCompleted, "4e47", true)},
        {"4e47 store failed: disk full",
         failed(link_status::kCompleted, "4e47 store failed: disk full", true)},
        {"4f4b", outcome(UploadOutcome::Kind::Completed)},
        {"4f4b 2 bytes stored", outcome(UploadOutcome::Kind::Completed)},
        {"455", outcome(UploadOutcome::Kind::Completed)},
        {"4E47", outcome(UploadOutcome::Kind::Completed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedDeviceLink link;
        link.exchanges = {{link_status::kCompleted}, {0, link_status::kCompleted}};
        link.replies = {"4f4b", c.reply};
        EXPECT_EQ(UploadSequence::run(patternImage(2), 2, kWindow, link), c.expected);
        // The data exchange ends, its reply is read, then the link is freed and the connection closed.
        EXPECT_EQ(link.calls, (announceLog(2) +
                               Log{"GetServerStatus()=1", "EndCommToApplet()", "Get_SWData(zeroed)", kBegin,
                                   "Send_1byteHexNumData(5,2)", "PackData()", "Send_1byteHexNumData(5,3)",
                                   "Send_1byteHexNumData(5,10)", "PackData()", "StartCommunication()",
                                   "GetServerStatus()=0", "GetServerStatus()=1", "EndCommToApplet()",
                                   "Get_SWData(zeroed)"} +
                               kRelease));
    }
}

// Bytes past the given length are not part of the upload.
TEST(UploadSequence, SendsOnlyTheGivenLength) {
    ScriptedDeviceLink link;
    link.replies = {"4f4b", "4f4b"};
    const TimetableImage image = patternImage(50);
    ASSERT_EQ(UploadSequence::run(image, 30, kWindow, link), outcome(UploadOutcome::Kind::Completed));
    EXPECT_EQ(link.bytesFrom(3), std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.begin() + 30));
}

// --- Cancelled -------------------------------------------------------------------------------------

constexpr std::size_t kCancelledImageBytes = 125;  // packets of 120 and 5 bytes

// An upload of kCancelledImageBytes whose exchanges each run for two status calls and complete, and whose
// control is asked to cancel once the link has been called `trigger` for the `nth` time (never when
// `trigger` is empty; at once when `nth` is 0).
struct CancelledUpload {
    UploadOutcome outcome;
    Log calls;
};

CancelledUpload uploadCancelledAt(const std::string& trigger, int nth) {
    ScriptedDeviceLink link;
    link.exchanges = {{0, 0, link_status::kCompleted}, {0, 0, link_status::kCompleted}};
    link.replies = {"4f4b", "4f4b"};
    UploadControl control;
    if (nth == 0) {
        control.requestCancel();
    }
    int seen = 0;
    link.onCall = [&](const std::string& call) {
        if (call == trigger && ++seen == nth) {
            control.requestCancel();
        }
    };
    const UploadOutcome outcome = UploadSequence::run(patternImage(kCancelledImageBytes),
                                                      kCancelledImageBytes, kWindow, link, &control);
    return {outcome, link.calls};
}

// The calls of the whole upload up to and including the `nth` call `trigger`, then `after`.
Log cutAt(const Log& whole, const std::string& trigger, int nth, const Log& after) {
    Log calls;
    int seen = 0;
    for (const std::string& call : whole) {
        if (seen == nth) {
            break;
        }
        calls.push_back(call);
        seen += call == trigger ? 1 : 0;
    }
    return calls + after;
}

// A cancel is heeded at the next step: a started exchange is ended, the link freed and the connection
// closed, each only when the upload had got that far, and nothing else is called.
TEST(UploadSequence, CancelEndsWhatWasStartedInOrder) {
    const Log undoExchange = {"EndCommToApplet()", "SetCommunicationState(0)", "DisConnectServer()"};
    const struct {
        const char* stage;
        std::string trigger;
        int nth;
        Log after;
    } cases[] = {
        {"before connecting", "", 0, {}},
        {"once connected", "ConnectServer()", 1, {"DisConnectServer()"}},
        {"once the link is found free", "GetCommunicationState()", 1, kRelease},
        {"while the announce runs", "StartCommunication()", 1, Log{"GetServerStatus()=0"} + undoExchange},
        {"between announce and data", "Get_SWData(zeroed)", 1, kRelease},
        {"between data packets", "PackData()", 4, undoExchange},
        {"while the data exchange runs", "StartCommunication()", 2,
         Log{"GetServerStatus()=0"} + undoExchange},
    };
    const Log whole = uploadCancelledAt("", 1).calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const CancelledUpload cancelled = uploadCancelledAt(c.trigger, c.nth);
        EXPECT_EQ(cancelled.outcome, outcome(UploadOutcome::Kind::Cancelled));
        EXPECT_EQ(cancelled.calls, cutAt(whole, c.trigger, c.nth, c.after));
    }
}

// A status that ends the exchange is taken before a cancel that came meanwhile: what the device has taken
// is reported as it is.
TEST(UploadSequence, CancelAfterTheDataExchangeEndedIsTooLate) {
    const CancelledUpload whole = uploadCancelledAt("", 1);
    ASSERT_EQ(whole.outcome, outcome(UploadOutcome::Kind::Completed));
    const std::string ended = "GetServerStatus()=" + std::to_string(link_status::kCompleted);
    const CancelledUpload late = uploadCancelledAt(ended, 2);
    EXPECT_EQ(late.outcome, outcome(UploadOutcome::Kind::Completed));
    EXPECT_EQ(late.calls, whole.calls);
}

// The control hears each stage; while the image goes it hears, on every turn of the wait, how many of the
// image's bytes the device has taken, which the link counts with the command byte before them.
TEST(UploadSequence, ReportsItsStagesAndTheImageBytesTaken) {
    class Recorder : public UploadControl {
      public:
        void preparing() override { stages.push_back("preparing"); }
        void sending(std::optional<ExchangeProgress> image) override {
            stages.push_back(image ? "sending " + std::to_string(image->received) + "/" +
                                         std::to_string(image->total)
                                   : "sending");
        }
        void storing() override { stages.push_back("storing"); }
        void finishing() override { stages.push_back("finishing"); }
        Log stages;
    };
    const struct {
        std::optional<ExchangeProgress> link;
        std::string shown;
    } cases[] = {
        {std::nullopt, "sending"},
        {ExchangeProgress{0, 126}, "sending 0/125"},
        {ExchangeProgress{1, 126}, "sending 0/125"},
        {ExchangeProgress{51, 126}, "sending 50/125"},
        {ExchangeProgress{126, 126}, "sending 125/125"},
        {ExchangeProgress{4000, 126}, "sending 125/125"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ScriptedDeviceLink link;
        link.exchanges = {{0, link_status::kCompleted}, {0, 0, link_status::kCompleted}};
        link.replies = {"4f4b", "4f4b"};
        link.progress = c.link;
        Recorder recorder;
        ASSERT_EQ(UploadSequence::run(patternImage(kCancelledImageBytes), kCancelledImageBytes, kWindow, link,
                                      &recorder),
                  outcome(UploadOutcome::Kind::Completed));
        const bool whole = c.link && c.link->received >= c.link->total;
        EXPECT_EQ(recorder.stages, (Log{"preparing", "sending"} + (whole ? Log{"storing"} : Log{}) +
                                    Log{c.shown, c.shown, "finishing"}));
    }
}

// Once the link tells that the server has every byte of the data exchange, the device may be storing the
// image: a cancel no longer abandons the exchange, and the upload reports what the device answered, or a
// failure after which the device may hold either timetable.
TEST(UploadSequence, CancelAfterTheServerTookEveryByteWaitsForTheAnswer) {
    const struct {
        const char* name;
        std::int32_t ends;
        UploadOutcome expected;
    } cases[] = {
        {"stored", link_status::kCompleted, outcome(UploadOutcome::Kind::Completed)},
        {"connection lost", link_status::kConnectionLost, failed(link_status::kConnectionLost, "", true)},
        {"no answer", link_status::kNoAnswer, failed(link_status::kNoAnswer, "", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDeviceLink link;
        link.exchanges = {{link_status::kCompleted}, {0, 0, 0, c.ends}};
        link.replies = {"4f4b", c.ends == link_status::kCompleted ? "4f4b" : ""};
        UploadControl control;
        link.onCall = [&](const std::string& call) {
            if (call == "StartCommunication()" && link.packets.size() > 2) {
                link.progress = ExchangeProgress{6, 6};
                control.requestCancel();
            }
        };
        EXPECT_EQ(UploadSequence::run(patternImage(5), 5, kWindow, link, &control), c.expected);
        EXPECT_EQ(std::count(link.calls.begin(), link.calls.end(), "GetServerStatus()=0"), 3);
        EXPECT_EQ(link.calls.back(), "DisConnectServer()");
    }
}

// Before the server has every byte, a cancel abandons the exchange as before, and a failure leaves the
// device's timetable as it was.
TEST(UploadSequence, FailureBeforeTheServerTookEveryByteKeepsThePreviousTimetable) {
    ScriptedDeviceLink link;
    link.exchanges = {{link_status::kCompleted}, {0, link_status::kConnectionLost}};
    link.replies = {"4f4b"};
    link.progress = ExchangeProgress{5, 6};
    EXPECT_EQ(UploadSequence::run(patternImage(5), 5, kWindow, link),
              failed(link_status::kConnectionLost, ""));
}

}  // namespace
}  // namespace tavenmori
