// libquorvel-link.so: the built-in socket link (a client of quorvel-emu) as a device link library, so
// that any program that loads such a library can reach the emulated device through it.

#include <quorvel/link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "upload/socket_device_link.h"

namespace {

using tavenmori::SocketDeviceLink;

// Calls come from one thread, one at a time, so the link needs no lock. Each connection is a new link,
// which finds the server's socket from the environment as it is then.
std::unique_ptr<SocketDeviceLink> theLink;

// Calls `operation` on the link once a connection has been asked for; before that there is nothing to do.
template <typename Operation>
void withLink(Operation operation) {
    if (theLink) {
        operation(*theLink);
    }
}

std::uint32_t clamped(std::size_t count) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

extern "C" {

int16_t QUORVEL_LINK_CALL ConnectServer(void) {
    theLink = std::make_unique<SocketDeviceLink>();
    return theLink->ConnectServer();
}

int16_t QUORVEL_LINK_CALL GetCommunicationState(void) {
    return theLink ? theLink->GetCommunicationState() : int16_t{0};
}

void QUORVEL_LINK_CALL SetJob(int32_t windowHandle, const char* status, const char* title, int16_t flag) {
    withLink([&](SocketDeviceLink& link) { link.SetJob(windowHandle, status, title, flag); });
}

void QUORVEL_LINK_CALL SetCommunicationState(int16_t state) {
    withLink([&](SocketDeviceLink& link) { link.SetCommunicationState(state); });
}

void QUORVEL_LINK_CALL InitializeServer(void) {
    withLink([](SocketDeviceLink& link) { link.InitializeServer(); });
}

void QUORVEL_LINK_CALL BeginCommToApplet(const char* appletId) {
    withLink([&](SocketDeviceLink& link) { link.BeginCommToApplet(appletId); });
}

void QUORVEL_LINK_CALL Send_1byteHexNumData(int16_t mode, uint8_t value) {
    withLink([&](SocketDeviceLink& link) { link.Send_1byteHexNumData(mode, value); });
}

void QUORVEL_LINK_CALL Send_2byteHexNumData(int16_t mode, int16_t value) {
    withLink([&](SocketDeviceLink& link) { link.Send_2byteHexNumData(mode, value); });
}

void QUORVEL_LINK_CALL PackData(void) {
    withLink([](SocketDeviceLink& link) { link.PackData(); });
}

void QUORVEL_LINK_CALL SetReceiveMode(int16_t mode, const char* text) {
    withLink([&](SocketDeviceLink& link) { link.SetReceiveMode(mode, text); });
}

void QUORVEL_LINK_CALL StartCommunication(void) {
    withLink([](SocketDeviceLink& link) { link.StartCommunication(); });
}

int32_t QUORVEL_LINK_CALL GetServerStatus(void) {
    return theLink ? theLink->GetServerStatus() : tavenmori::link_status::kNotConnected;
}

void QUORVEL_LINK_CALL EndCommToApplet(void) {
    withLink([](SocketDeviceLink& link) { link.EndCommToApplet(); });
}

void QUORVEL_LINK_CALL Get_SWData(char* buffer) {
    withLink([&](SocketDeviceLink& link) {
        char reply[QUORVEL_LINK_REPLY_BYTES];
        link.Get_SWData(reply);
        std::memcpy(buffer, reply, sizeof(reply));
    });
}

void QUORVEL_LINK_CALL DisConnectServer(void) {
    withLink([](SocketDeviceLink& link) { link.DisConnectServer(); });
}

int32_t QUORVEL_LINK_CALL QuorvelLink_ExchangeProgress(uint32_t* received, uint32_t* total) {
    const auto progress = theLink ? theLink->exchangeProgress() : std::nullopt;
    if (!progress) {
        return 0;
    }
    *received = clamped(progress->received);
    *total = clamped(progress->total);
    return 1;
}

}  // extern "C"
