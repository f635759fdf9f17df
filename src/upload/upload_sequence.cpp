#include "upload/upload_sequence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "upload/applet_protocol.h"

namespace tavenmori {

namespace {

constexpr std::int16_t kJobFlag = -1;
constexpr std::int16_t kDataMode = 5;
constexpr std::int16_t kReceiveMode = 2;

// Whether the server has taken every byte of the running exchange, as far as the link can tell.
bool everyByteTaken(const DeviceLink& link) {
    const std::optional<ExchangeProgress> progress = link.exchangeProgress();
    return progress && progress->total > 0 && progress->received >= progress->total;
}

// The status that ended the exchange, or nothing when a cancel came while it ran. The status is asked
// first, so an exchange that has ended is never taken for a cancelled one. Once the server has every byte
// of the exchange the device may be acting on it: a cancel no longer abandons it, and `taken` is called
// once.
template <typename Turn, typename Taken>
std::optional<std::int32_t> waitForExchange(DeviceLink& link, const UploadControl& control, Turn eachTurn,
                                            Taken taken) {
    bool allTaken = false;
    for (;;) {
        const std::int32_t status = link.GetServerStatus();
        if (status != link_status::kRunning) {
            return status;
        }
        if (!allTaken && everyByteTaken(link)) {
            allTaken = true;
            taken();
        }
        if (!allTaken && control.cancelRequested()) {
            return std::nullopt;
        }
        eachTurn();
    }
}

// The data exchange as the device takes it, in image bytes: the command packet is not part of the image.
std::optional<ExchangeProgress> imageProgress(std::optional<ExchangeProgress> exchange, std::size_t length) {
    if (!exchange) {
        return std::nullopt;
    }
    const std::size_t commandBytes = sizeof(applet::kDataCommand);
    const std::size_t received = exchange->received > commandBytes ? exchange->received - commandBytes : 0;
    return ExchangeProgress{std::min(received, length), length};
}

struct Reply {
    char bytes[kReplyBufferBytes] = {};

    std::string_view code() const { return {bytes, applet::kReplyCodeBytes}; }
    // Up to the first zero byte; the link leaves at least the last one.
    std::string text() const { return {bytes, ::strnlen(bytes, kReplyBufferBytes - 1)}; }
};

Reply readReply(DeviceLink& link) {
    Reply reply;
    link.Get_SWData(reply.bytes);
    return reply;
}

UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {.kind = kind};
}

UploadOutcome transferFailed(std::int32_t status, std::string reply, std::optional<LinkProblem> problem,
                             bool imageTaken = false) {
    return {.kind = UploadOutcome::Kind::TransferFailed,
            .status = status,
            .reply = std::move(reply),
            .imageTaken = imageTaken,
            .problem = status == link_status::kCompleted || status == link_status::kRefusedByApplet
                           ? std::nullopt
                           : std::move(problem)};
}

// A completed data exchange stands for a stored image only when the applet said so: a reply that is
// empty, or the applet's error or refusal, does not.
bool confirmsStore(std::string_view code) {
    return !code.empty() && code.front() != '\0' && code != applet::kReplyError &&
           code != applet::kReplyRefused;
}

void release(DeviceLink& link) {
    link.SetCommunicationState(applet::kStateFree);
    link.DisConnectServer();
}

// What the upload has taken on so far, which a cancel gives back in order.
struct Taken {
    bool connection = false;
    bool link = false;
    bool exchange = false;
};

UploadOutcome cancel(DeviceLink& link, const Taken& taken) {
    if (taken.exchange) {
        link.EndCommToApplet();
    }
    if (taken.link) {
        link.SetCommunicationState(applet::kStateFree);
    }
    if (taken.connection) {
        link.DisConnectServer();
    }
    return outcome(UploadOutcome::Kind::Cancelled);
}

void sendBytes(DeviceLink& link, const TimetableImage& image, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        link.Send_1byteHexNumData(kDataMode, image.bytes[i]);
    }
    link.PackData();
}

}  // namespace

UploadOutcome UploadSequence::run(const TimetableImage& image, std::size_t length, WindowHandle window,
                                  DeviceLink& link, UploadControl* control) {
    UploadControl uncontrolled;
    UploadControl& watch = control != nullptr ? *control : uncontrolled;
    if (length < 1 || length > kImageCapacity) {
        return transferFailed(link_status::kProtocolError, {},
                              LinkProblem{.code = LinkProblem::Code::ExchangeTooLarge});
    }

    Taken taken;
    watch.preparing();
    if (watch.cancelRequested()) {
        return cancel(link, taken);
    }
    if (link.ConnectServer() == 0) {
        return {.kind = UploadOutcome::Kind::ConnectFailed,
                .problem = link.problem(),
                .libraryProblem = link.libraryProblem()};
    }
    taken.connection = true;
    if (watch.cancelRequested()) {
        return cancel(link, taken);
    }
    if (link.GetCommunicationState() == applet::kStateBusy) {
        // The connection is closed at once rather than left for the server to notice.
        link.DisConnectServer();
        return outcome(UploadOutcome::Kind::LinkBusy);
    }
    // A link that reports itself free may already count this connection as its holder.
    taken.link = true;
    if (watch.cancelRequested()) {
        return cancel(link, taken);
    }
    link.SetJob(window, applet::kJobStatusText, applet::kJobTitleText, kJobFlag);
    link.SetCommunicationState(applet::kStateBusy);
    link.InitializeServer();

    taken.exchange = true;
    link.BeginCommToApplet(applet::kId);
    link.Send_1byteHexNumData(kDataMode, applet::kAnnounceCommand);
    link.PackData();
    static_assert(kImageCapacity <= INT16_MAX, "the announced length is a signed 16-bit value");
    link.Send_2byteHexNumData(kDataMode, static_cast<std::int16_t>(length));
    link.PackData();
    link.SetReceiveMode(kReceiveMode, "");
    link.StartCommunication();
    const std::optional<std::int32_t> announceStatus = waitForExchange(
        link, watch, [] {}, [] {});
    if (!announceStatus) {
        return cancel(link, taken);
    }
    link.EndCommToApplet();
    taken.exchange = false;
    const Reply announceReply = readReply(link);

    if (announceReply.code() == applet::kReplyOk) {
        if (watch.cancelRequested()) {
            return cancel(link, taken);
        }
        watch.sending(std::nullopt);
        taken.exchange = true;
        link.BeginCommToApplet(applet::kId);
        link.Send_1byteHexNumData(kDataMode, applet::kDataCommand);
        link.PackData();
        // The last packet takes up to one byte more than a full one rather than leave a single byte alone.
        std::size_t offset = 0;
        while ((length - 1) - offset > kPacketBytes) {
            sendBytes(link, image, offset, offset + kPacketBytes);
            offset += kPacketBytes;
            if (watch.cancelRequested()) {
                return cancel(link, taken);
            }
        }
        sendBytes(link, image, offset, length);
        link.StartCommunication();
        const std::optional<std::int32_t> dataStatus = waitForExchange(
            link, watch, [&] { watch.sending(imageProgress(link.exchangeProgress(), length)); },
            [&] { watch.storing(); });
        if (!dataStatus) {
            return cancel(link, taken);
        }
        // A failure after the server had every byte may have come after the device stored the image.
        const bool imageTaken = *dataStatus == link_status::kCompleted || everyByteTaken(link);
        const std::optional<LinkProblem> problem = link.problem();
        watch.finishing();
        link.EndCommToApplet();
        const Reply dataReply = readReply(link);
        release(link);
        if (*dataStatus != link_status::kCompleted || !confirmsStore(dataReply.code())) {
            return transferFailed(*dataStatus, dataReply.text(), problem, imageTaken);
        }
        return outcome(UploadOutcome::Kind::Completed);
    }
    if (announceReply.code() == applet::kReplyError) {
        release(link);
        return outcome(UploadOutcome::Kind::DeviceOutOfMemory);
    }
    const std::optional<LinkProblem> problem = link.problem();
    release(link);
    return transferFailed(*announceStatus, announceReply.text(), problem);
}

}  // namespace tavenmori
