#include "upload/upload_sequence.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "upload/applet_protocol.h"

namespace tavenmori {

namespace {

constexpr std::int16_t kJobFlag = -1;
constexpr std::int16_t kDataMode = 5;
constexpr std::int16_t kReceiveMode = 2;

std::int32_t waitForExchange(DeviceLink& link) {
    std::int32_t status = link.GetServerStatus();
    while (status == link_status::kRunning) {
        status = link.GetServerStatus();
    }
    return status;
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

void sendBytes(DeviceLink& link, const TimetableImage& image, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        link.Send_1byteHexNumData(kDataMode, image.bytes[i]);
    }
    link.PackData();
}

}  // namespace

UploadOutcome UploadSequence::run(const TimetableImage& image, std::size_t length, WindowHandle window,
                                  DeviceLink& link) {
    if (length < 1 || length > kImageCapacity) {
        return transferFailed(link_status::kProtocolError, std::string(kReplyShownBytes, '\0'));
    }

    if (link.ConnectServer() == 0) {
        return {UploadOutcome::Kind::ConnectFailed, 0, {}, link.connectionProblem()};
    }
    if (link.GetCommunicationState() == applet::kStateBusy) {
        return outcome(UploadOutcome::Kind::LinkBusy);
    }
    link.SetJob(window, applet::kJobStatusText, applet::kJobTitleText, kJobFlag);
    link.SetCommunicationState(applet::kStateBusy);
    link.InitializeServer();

    link.BeginCommToApplet(applet::kId);
    link.Send_1byteHexNumData(kDataMode, applet::kAnnounceCommand);
    link.PackData();
    static_assert(kImageCapacity <= INT16_MAX, "the announced length is a signed 16-bit value");
    link.Send_2byteHexNumData(kDataMode, static_cast<std::int16_t>(length));
    link.PackData();
    link.SetReceiveMode(kReceiveMode, "");
    link.StartCommunication();
    const std::int32_t announceStatus = waitForExchange(link);
    link.EndCommToApplet();
    const Reply announceReply = readReply(link);

    if (announceReply.code() == applet::kReplyOk) {
        link.BeginCommToApplet(applet::kId);
        link.Send_1byteHexNumData(kDataMode, applet::kDataCommand);
        link.PackData();
        // The last packet takes up to one byte more than a full one rather than leave a single byte alone.
        std::size_t offset = 0;
        while ((length - 1) - offset > kPacketBytes) {
            sendBytes(link, image, offset, offset + kPacketBytes);
            offset += kPacketBytes;
        }
        sendBytes(link, image, offset, length);
        link.StartCommunication();
        const std::int32_t dataStatus = waitForExchange(link);
        link.EndCommToApplet();
        const Reply dataReply = readReply(link);
        release(link);
        // A completed exchange may still carry the applet's error; any other reply is its word that the
        // image is stored.
        if (dataStatus != link_status::kCompleted || dataReply.code() == applet::kReplyError) {
            return transferFailed(dataStatus, dataReply.shown());
        }
        return outcome(UploadOutcome::Kind::Completed);
    }
    if (announceReply.code() == applet::kReplyError) {
        release(link);
        return outcome(UploadOutcome::Kind::DeviceOutOfMemory);
    }
    release(link);
    return transferFailed(announceStatus, announceReply.shown());
}

}  // namespace tavenmori
