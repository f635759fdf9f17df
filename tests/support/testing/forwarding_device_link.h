/*
 * Holds another DeviceLink by reference and hands each overridden call, with its arguments
 * unchanged, straight to it, returning its result as is. A derived class that overrides one of
 * these calls can invoke ForwardingDeviceLink's version to keep the wrapped link's behaviour while
 * observing or altering the exchange.
 */
#pragma once

#include <string>

#include "upload/device_link.h"

namespace tavenmori::test {

// Passes every call on to another link. Tests and benchmarks derive from it and override only the calls
// they watch or act on.
class ForwardingDeviceLink : public DeviceLink {
  public:
    // Only a reference is kept, so the wrapped link must outlive this object.
    explicit ForwardingDeviceLink(DeviceLink& link) : link_(link) {}

    std::int16_t ConnectServer() override { return link_.ConnectServer(); }
    std::int16_t GetCommunicationState() override { return link_.GetCommunicationState(); }
    void SetJob(WindowHandle window, const char* statusText, const char* titleText,
                std::int16_t flag) override {
        link_.SetJob(window, statusText, titleText, flag);
    }
    void SetCommunicationState(std::int16_t state) override { link_.SetCommunicationState(state); }
    void InitializeServer() override { link_.InitializeServer(); }
    void BeginCommToApplet(const char* appletId) override { link_.BeginCommToApplet(appletId); }
    void Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) override {
        link_.Send_1byteHexNumData(mode, value);
    }
    void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) override {
        link_.Send_2byteHexNumData(mode, value);
    }
    void PackData() override { link_.PackData(); }
    void SetReceiveMode(std::int16_t mode, const char* text) override { link_.SetReceiveMode(mode, text); }
    void StartCommunication() override { link_.StartCommunication(); }
    std::int32_t GetServerStatus() override { return link_.GetServerStatus(); }
    void EndCommToApplet() override { link_.EndCommToApplet(); }
    // The reply array is passed by reference, so the wrapped link fills the caller's own buffer.
    void Get_SWData(char (&reply)[kReplyBufferBytes]) override { link_.Get_SWData(reply); }
    void DisConnectServer() override { link_.DisConnectServer(); }
    // The const queries also forward, so callers see the wrapped link's problem and progress.
    std::optional<LinkProblem> problem() const override { return link_.problem(); }
    std::optional<ExchangeProgress> exchangeProgress() const override { return link_.exchangeProgress(); }

  private:
    // A reference member makes copy assignment implicitly deleted.
    DeviceLink& link_;
};

}  // namespace tavenmori::test
