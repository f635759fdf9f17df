#pragma once

// What tests of an upload share: an image of a known pattern, and the calls an upload makes on its device
// link as the scripted link and the recording library write them, one line per call with its arguments,
// texts as the bytes received.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/timetable_image.h"
#include "upload/device_link.h"

namespace tavenmori::test {

inline TimetableImage patternImage(std::size_t length) {
    TimetableImage image;
    for (std::size_t i = 0; i < length; ++i) {
        image.bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) % 256);
    }
    image.length = length;
    return image;
}

using CallLog = std::vector<std::string>;

inline CallLog operator+(CallLog a, const CallLog& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline constexpr WindowHandle kUploadWindow = 1234;
// "時刻表と通信中です" in CP932.
inline const std::string kStatusText =
    "\x8e\x9e\x8d\x8f\x95\x5c\x82\xc6\x92\xca\x90\x4d\x92\x86\x82\xc5\x82\xb7";
inline const std::string kSetJob = "SetJob(1234," + kStatusText + ",Quorvel TimeTable data taransmitter,-1)";
inline const std::string kBegin = "BeginCommToApplet(00860644e0050911d595729a09dc9a8e34)";
inline const CallLog kRelease = {"SetCommunicationState(0)", "DisConnectServer()"};

// Connect, mark busy and announce an image of `length` bytes, up to the start of the exchange.
inline CallLog announceLog(int length) {
    return {"ConnectServer()",
            "GetCommunicationState()",
            kSetJob,
            "SetCommunicationState(-1)",
            "InitializeServer()",
            kBegin,
            "Send_1byteHexNumData(5,1)",
            "PackData()",
            "Send_2byteHexNumData(5," + std::to_string(length) + ")",
            "PackData()",
            "SetReceiveMode(2,)",
            "StartCommunication()"};
}

}  // namespace tavenmori::test
