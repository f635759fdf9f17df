#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "upload/device_link.h"

namespace tavenmori::test {

// A device link that plays a script and records every call with its arguments as a readable line,
// e.g. "SetJob(1234,<status>,<title>,-1)". Texts are logged as the bytes received.
class ScriptedDeviceLink : public DeviceLink {
  public:
    // The script. Each exchange started by StartCommunication takes the next entry of `exchanges`: the
    // values GetServerStatus returns for it, the last one repeated once the list runs out. Each
    // Get_SWData takes the next text of `replies` (its bytes copied into the buffer, no terminator
    // added); once they run out the buffer is left as it was handed over.
    std::int16_t connectResult = 1;
    std::optional<LinkProblem> linkProblem;
    std::string endpointText;
    std::int16_t communicationState = 0;
    std::deque<std::vector<std::int32_t>> exchanges;
    std::deque<std::string> replies;
    // What exchangeProgress() tells.
    std::optional<ExchangeProgress> progress;

    // What was called, in order.
    std::vector<std::string> calls;
    // Told each call as it is recorded.
    std::function<void(const std::string& call)> onCall;

    // The packets closed by PackData, each the bytes and 16-bit values appended since the one before
    // (16-bit values as two bytes, low byte first), in order. Packets of every exchange are kept.
    std::vector<std::vector<std::uint8_t>> packets;

    std::int16_t ConnectServer() override {
        record("ConnectServer()");
        return connectResult;
    }
    std::int16_t GetCommunicationState() override {
        record("GetCommunicationState()");
        return communicationState;
    }
    void SetJob(WindowHandle window, const char* statusText, const char* titleText,
                std::int16_t flag) override {
        record("SetJob(" + std::to_string(window) + "," + statusText + "," + titleText + "," +
               std::to_string(flag) + ")");
    }
    void SetCommunicationState(std::int16_t state) override {
        record("SetCommunicationState(" + std::to_string(state) + ")");
    }
    void InitializeServer() override { record("InitializeServer()"); }
    void BeginCommToApplet(const char* appletId) override {
        record(std::string("BeginCommToApplet(") + appletId + ")");
    }
    void Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) override {
        record("Send_1byteHexNumData(" + std::to_string(mode) + "," + std::to_string(value) + ")");
        assembling_.push_back(value);
    }
    void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) override {
        record("Send_2byteHexNumData(" + std::to_string(mode) + "," + std::to_string(value) + ")");
        const auto bits = static_cast<std::uint16_t>(value);
        assembling_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        assembling_.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    void PackData() override {
        record("PackData()");
        packets.push_back(std::move(assembling_));
        assembling_.clear();
    }
    void SetReceiveMode(std::int16_t mode, const char* text) override {
        record("SetReceiveMode(" + std::to_string(mode) + "," + text + ")");
    }
    void StartCommunication() override {
        record("StartCommunication()");
        if (exchanges.empty()) {
            statuses_ = {link_status::kCompleted};
        } else {
            statuses_ = std::move(exchanges.front());
            exchanges.pop_front();
        }
        nextStatus_ = 0;
    }
    std::int32_t GetServerStatus() override {
        if (statuses_.empty()) {
            record("GetServerStatus()=" + std::to_string(link_status::kNotConnected));
            return link_status::kNotConnected;
        }
        const std::int32_t status = statuses_[std::min(nextStatus_, statuses_.size() - 1)];
        ++nextStatus_;
        record("GetServerStatus()=" + std::to_string(status));
        return status;
    }
    void EndCommToApplet() override { record("EndCommToApplet()"); }
    void Get_SWData(char (&reply)[kReplyBufferBytes]) override {
        const bool zeroed = std::all_of(std::begin(reply), std::end(reply), [](char c) { return c == 0; });
        record(zeroed ? "Get_SWData(zeroed)" : "Get_SWData(not zeroed)");
        if (!replies.empty()) {
            const std::string& text = replies.front();
            std::copy_n(text.begin(), std::min(text.size(), kReplyBufferBytes), reply);
            replies.pop_front();
        }
    }
    void DisConnectServer() override { record("DisConnectServer()"); }
    std::optional<LinkProblem> problem() const override { return linkProblem; }
    std::string endpoint() const override { return endpointText; }
    std::optional<ExchangeProgress> exchangeProgress() const override { return progress; }

    // The bytes of every packet from the given one on, joined.
    std::vector<std::uint8_t> bytesFrom(std::size_t firstPacket) const {
        std::vector<std::uint8_t> joined;
        for (std::size_t i = firstPacket; i < packets.size(); ++i) {
            joined.insert(joined.end(), packets[i].begin(), packets[i].end());
        }
        return joined;
    }

  private:
    void record(std::string call) {
        calls.push_back(std::move(call));
        if (onCall) {
            onCall(calls.back());
        }
    }

    std::vector<std::uint8_t> assembling_;
    std::vector<std::int32_t> statuses_;
    std::size_t nextStatus_ = 0;
};

}  // namespace tavenmori::test
