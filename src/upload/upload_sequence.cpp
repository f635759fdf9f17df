#include "upload/upload_sequence.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavenmori {

namespace {

// "時刻表と通信中です" in CP932, as the link takes its texts.
constexpr char kJobStatusText[] = "\x8e\x9e\x8d\x8f\x95\x5c\x82\xc6\x92\xca\x90\x4d\x92\x86\x82\xc5\x82\xb7";
constexpr char kJobTitleText[] = "Quorvel TimeTable data taransmitter";

constexpr std::int16_t kBusy = -1;
constexpr std::int16_t kFree = 0;
constexpr std::int16_t kJobFlag = -1;
constexpr std::int16_t kDataMode = 5;
constexpr std::int16_t kReceiveMode = 2;
constexpr std::uint8_t kAnnounceCommand = 1;
constexpr std::uint8_t kDataCommand = 2;

constexpr std::string_view kReplyAccepted = "4f4b";
constexpr std::string_view kReplyOutOfMemory = "4552";

std::int32_t waitForExchange(DeviceLink& link) {
    std::int32_t status = link.GetServerStatus();
    while (status == link_status::kRunning) {
        status = link.GetServerStatus();
    }
    return status;
}

struct Reply {
    char bytes[kReplyBufferBytes] = {};

    std::string_view code() const { return {bytes, kReplyAccepted.size()}; }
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
    link.SetCommunicationState(kFree);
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
        return outcome(UploadOutcome::Kind::ConnectFailed);
    }
    if (link.GetCommunicationState() == kBusy) {
        return outcome(UploadOutcome::Kind::LinkBusy);
    }
    link.SetJob(window, kJobStatusText, kJobTitleText, kJobFlag);
    link.SetCommunicationState(kBusy);
    link.InitializeServer();

    link.BeginCommToApplet(kAppletId);
    link.Send_1byteHexNumData(kDataMode, kAnnounceCommand);
    link.PackData();
    static_assert(kImageCapacity <= INT16_MAX, "the announced length is a signed 16-bit value");
    link.Send_2byteHexNumData(kDataMode, static_cast<std::int16_t>(length));
    link.PackData();
    link.SetReceiveMode(kReceiveMode, "");
    link.StartCommunication();
    const std::int32_t announceStatus = waitForExchange(link);
    link.EndCommToApplet();
    const Reply announceReply = readReply(link);

    if (announceReply.code() == kReplyAccepted) {
        link.BeginCommToApplet(kAppletId);
        link.Send_1byteHexNumData(kDataMode, kDataCommand);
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
        if (dataStatus != link_status::kCompleted) {
            const Reply dataReply = readReply(link);
            release(link);
            return transferFailed(dataStatus, dataReply.shown());
        }
        release(link);
        return outcome(UploadOutcome::Kind::Completed);
    }
    if (announceReply.code() == kReplyOutOfMemory) {
        release(link);
        return outcome(UploadOutcome::Kind::DeviceOutOfMemory);
    }
    release(link);
    return transferFailed(announceStatus, announceReply.shown());
}

}  // namespace tavenmori
