#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_image_layout.h"

namespace tavenmori {

// Hard limits of one timetable file.
inline constexpr std::size_t kMaxTimetableFileBytes = 8 * 1024 * 1024;  // read no further
inline constexpr std::size_t kMaxDayBlocks = 9;                         // block 0 and one per day header
inline constexpr std::size_t kMaxDayHeaders = kMaxDayBlocks - 1;
inline constexpr std::size_t kMaxBlockPackedBytes = 3001;
inline constexpr std::size_t kMaxLetterRecords = 53;
inline constexpr std::size_t kMaxDollarRecords = 21;

inline constexpr int kMaxMinute = 59;
inline constexpr int kMaxServiceMinutes = 32767;
inline constexpr int kMaxDollarValue = 32767;

// Day markers of a day header; a marker's index is its bit in the day mask.
inline constexpr std::array<std::string_view, 8> kDayMarkers = {"[SUN]", "[MON]", "[TUE]", "[WED]",
                                                                "[THU]", "[FRI]", "[SAT]", "[HOL]"};

// A departure time in service minutes: (hour, with 0 and 1 taken as 24 and 25) * 60 + minute.
using ServiceMinutes = std::int16_t;
inline constexpr int kMinutesPerHour = 60;

// One byte per mark character, blanks among them included, held as char. Most departures carry one mark
// or none; a string holds those without allocating.
using Marks = std::string;

struct Departure {
    ServiceMinutes time = 0;
    Marks marks;

    bool operator==(const Departure&) const = default;
};

struct DayBlock {
    std::uint8_t dayMask = 0;
    std::string title;                  // 0 to kTitleBytes bytes of CP932 text
    std::vector<Departure> departures;  // in file order

    bool operator==(const DayBlock&) const = default;
};

struct LetterRecord {
    std::array<std::uint8_t, kLetterRecordBytes> bytes{};

    bool operator==(const LetterRecord&) const = default;
};

struct DollarRecord {
    std::array<std::uint8_t, kDollarRecordBytes> bytes{};

    bool operator==(const DollarRecord&) const = default;
};

// The tables of one timetable file. Block 0 always exists; title and time lines go to the last block.
struct TimetableFileData {
    std::vector<DayBlock> blocks{DayBlock{}};
    std::vector<LetterRecord> letters;
    std::vector<DollarRecord> dollars;

    bool operator==(const TimetableFileData&) const = default;
};

// Size of a departure in the image: its time, its marks and their end.
std::size_t packedSize(const Departure& departure);
// Size of a block's departures in the image: 1 + the sum of the departures' sizes.
std::size_t packedSize(const DayBlock& block);

// Whether any block holds a departure.
bool hasDepartures(const TimetableFileData& data);

}  // namespace tavenmori
