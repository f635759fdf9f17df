#include "upload/upload_sequence.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "upload/applet_protocol.h"

namespace tavenmori {

namespace {

constexpr std::int16_t kJobFlag = -1;
constexpr std::int16_t kDataMode = 5;
constexpr std::int16_t kReceiveMode = 2;

// The status that ended the exchange, or nothing when a cancel came while it ran. The status is asked
// first, so an exchange that has ended is never taken for a cancelled one.
template <typename Turn>
std::optional<std::int32_t> waitForExchange(DeviceLink& link, const UploadControl& control, Turn eachTurn) {
    for (;;) {
        const std::int32_t status = link.GetServerStatus();
        if (status != link_status::kRunning) {
            return status;
        }
        if (control.cancelRequested()) {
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
    std::string shown() const { return {bytes, kReplyShownBytes}; }
};

Reply readReply(DeviceLink& link) {
    Reply reply;
    link.Get_SWData(reply.bytes);
    return reply;
}

UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {kind, 0, {}};
}

UploadOutcome transferFailed(std::int32_t status, std::string reply) {
    return {UploadOutcome::Kind::TransferFailed, status, std::move(reply)};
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
        return transferFailed(link_status::kProtocolError, std::string(kReplyShownBytes, '\0'));
    }

    Taken taken;
    watch.preparing();
    if (watch.cancelRequested()) {
        return cancel(link, taken);
    }
    if (link.ConnectServer() == 0) {
        return {UploadOutcome::Kind::ConnectFailed, 0, {}, link.connectionProblem(), link.libraryProblem()};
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
    const std::optional<std::int32_t> announceStatus = waitForExchange(link, watch, [] {});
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
            link, watch, [&] { watch.sending(imageProgress(link.exchangeProgress(), length)); });
        if (!dataStatus) {
            return cancel(link, taken);
        }
        watch.finishing();
        link.EndCommToApplet();
        const Reply dataReply = readReply(link);
        release(link);
        // A completed exchange may still carry the applet's error; any other reply is its word that the
        // image is stored.
        if (*dataStatus != link_status::kCompleted || dataReply.code() == applet::kReplyError) {
            return transferFailed(*dataStatus, dataReply.shown());
        }
        return outcome(UploadOutcome::Kind::Completed);
    }
    if (announceReply.code() == applet::kReplyError) {
        release(link);
        return outcome(UploadOutcome::Kind::DeviceOutOfMemory);
    }
    release(link);
    return transferFailed(*announceStatus, announceReply.shown());
}

}  // namespace tavenmori
