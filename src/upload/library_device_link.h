#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "upload/device_link.h"
#include "upload/link_library.h"

namespace tavenmori {

// The device link as a device link library (include/quorvel/link.h): each call goes to the library's
// operation of the same name. The library is loaded by the first ConnectServer, not before; when it cannot
// be loaded, that ConnectServer returns 0 and libraryProblem() tells why, and the next ConnectServer tries
// again. Like every DeviceLink it is called from one thread at a time, and so is the library.
class LibraryDeviceLink : public DeviceLink {
  public:
    explicit LibraryDeviceLink(std::string path) : path_(std::move(path)) {}

    std::int16_t ConnectServer() override;
    std::int16_t GetCommunicationState() override;
    void SetJob(WindowHandle window, const char* statusText, const char* titleText,
                std::int16_t flag) override;
    void SetCommunicationState(std::int16_t state) override;
    void InitializeServer() override;
    void BeginCommToApplet(const char* appletId) override;
    void Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) override;
    void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) override;
    void PackData() override;
    void SetReceiveMode(std::int16_t mode, const char* text) override;
    void StartCommunication() override;
    std::int32_t GetServerStatus() override;
    void EndCommToApplet() override;
    void Get_SWData(char (&reply)[kReplyBufferBytes]) override;
    void DisConnectServer() override;
    // From the library's QuorvelLink_ExchangeProgress, when it has one.
    std::optional<ExchangeProgress> exchangeProgress() const override;
    std::optional<LinkLibraryProblem> libraryProblem() const override { return problem_; }

  private:
    std::string path_;
    // Until the library has loaded, no call but ConnectServer reaches it.
    const LinkLibraryOperations* library_ = nullptr;
    std::optional<LinkLibraryProblem> problem_;
};

}  // namespace tavenmori
