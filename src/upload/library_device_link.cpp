/*
 * Forwards each DeviceLink call to the loaded library's operation, loading the library lazily in
 * ConnectServer. Until a load succeeds, every other call does nothing. In that state
 * GetCommunicationState answers 0, the free state, and GetServerStatus answers kNotConnected, so
 * an exchange attempted without a connection ends as a failure instead of reaching a null table.
 */
#include "upload/library_device_link.h"

namespace tavenmori {

// Get_SWData hands the caller's buffer straight to the library, so both must agree on its size.
static_assert(kReplyBufferBytes == QUORVEL_LINK_REPLY_BYTES);

std::int16_t LibraryDeviceLink::ConnectServer() {
    // Once set, library_ stays set: later calls skip loading and only connect again.
    if (library_ == nullptr) {
        auto loaded = loadLinkLibrary(path_);
        if (!loaded) {
            // library_ stays null, so the next ConnectServer tries the load again.
            problem_ = loaded.error();
            return 0;
        }
        // A successful load clears the reason a previous attempt failed.
        problem_.reset();
        library_ = loaded.value();
    }
    return library_->ConnectServer();
}

std::int16_t LibraryDeviceLink::GetCommunicationState() {
    return library_ != nullptr ? library_->GetCommunicationState() : 0;
}

void LibraryDeviceLink::SetJob(WindowHandle window, const char* statusText, const char* titleText,
                               std::int16_t flag) {
    if (library_ != nullptr) {
        library_->SetJob(window, statusText, titleText, flag);
    }
}

void LibraryDeviceLink::SetCommunicationState(std::int16_t state) {
    if (library_ != nullptr) {
        library_->SetCommunicationState(state);
    }
}

void LibraryDeviceLink::InitializeServer() {
    if (library_ != nullptr) {
        library_->InitializeServer();
    }
}

void LibraryDeviceLink::BeginCommToApplet(const char* appletId) {
    if (library_ != nullptr) {
        library_->BeginCommToApplet(appletId);
    }
}

void LibraryDeviceLink::Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) {
    if (library_ != nullptr) {
        library_->Send_1byteHexNumData(mode, value);
    }
}

void LibraryDeviceLink::Send_2byteHexNumData(std::int16_t mode, std::int16_t value) {
    if (library_ != nullptr) {
        library_->Send_2byteHexNumData(mode, value);
    }
}

void LibraryDeviceLink::PackData() {
    if (library_ != nullptr) {
        library_->PackData();
    }
}

void LibraryDeviceLink::SetReceiveMode(std::int16_t mode, const char* text) {
    if (library_ != nullptr) {
        library_->SetReceiveMode(mode, text);
    }
}

void LibraryDeviceLink::StartCommunication() {
    if (library_ != nullptr) {
        library_->StartCommunication();
    }
}

std::int32_t LibraryDeviceLink::GetServerStatus() {
    return library_ != nullptr ? library_->GetServerStatus() : link_status::kNotConnected;
}

void LibraryDeviceLink::EndCommToApplet() {
    if (library_ != nullptr) {
        library_->EndCommToApplet();
    }
}

void LibraryDeviceLink::Get_SWData(char (&reply)[kReplyBufferBytes]) {
    if (library_ != nullptr) {
        library_->Get_SWData(reply);
    }
}

void LibraryDeviceLink::DisConnectServer() {
    if (library_ != nullptr) {
        library_->DisConnectServer();
    }
}

std::optional<ExchangeProgress> LibraryDeviceLink::exchangeProgress() const {
    std::uint32_t received = 0;
    std::uint32_t total = 0;
    // The progress operation is optional and null when the library does not export it. Only a
    // return of 1 counts as an answer; the 32-bit counts then widen into ExchangeProgress.
    if (library_ == nullptr || library_->QuorvelLink_ExchangeProgress == nullptr ||
        library_->QuorvelLink_ExchangeProgress(&received, &total) != 1) {
        return std::nullopt;
    }
    return ExchangeProgress{received, total};
}

}  // namespace tavenmori
