#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the upload sequence and the device's timetable applet agree on. The emulated device serves the
// applet from the same definitions.
namespace tavenmori::applet {

inline constexpr char kId[] = "00860644e0050911d595729a09dc9a8e34";

// The first packet of an exchange is one command byte. An announce carries the image length as a
// 16-bit value in the packet after it; a data exchange carries the image bytes in the packets after it.
inline constexpr std::uint8_t kAnnounceCommand = 1;
inline constexpr std::uint8_t kDataCommand = 2;

// The applet's replies begin with the hexadecimal spelling of "OK", "ER" or "NG". After an announce,
// "ER" means the applet could not reserve memory for the image; "NG" refuses an exchange it cannot take,
// the reason following after a space.
inline constexpr std::string_view kReplyOk = "4f4b";
inline constexpr std::string_view kReplyError = "4552";
inline constexpr std::string_view kReplyRefused = "4e47";
inline constexpr std::size_t kReplyCodeBytes = kReplyOk.size();
static_assert(kReplyError.size() == kReplyCodeBytes && kReplyRefused.size() == kReplyCodeBytes);

// The link's communication state, as GetCommunicationState tells it and SetCommunicationState sets it.
inline constexpr std::int16_t kStateBusy = -1;
inline constexpr std::int16_t kStateFree = 0;

// The job an upload announces to the link: "時刻表と通信中です" in CP932, as the link takes its texts,
// and the title.
inline constexpr char kJobStatusText[] =
    "\x8e\x9e\x8d\x8f\x95\x5c\x82\xc6\x92\xca\x90\x4d\x92\x86\x82\xc5\x82\xb7";
inline constexpr char kJobTitleText[] = "Quorvel TimeTable data taransmitter";

}  // namespace tavenmori::applet
