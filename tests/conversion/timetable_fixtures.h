/*
 * Shared helpers for the timetable conversion tests. The PrintTo overloads are found by gtest
 * through argument-dependent lookup, so a failed comparison of a departure, block, parsed file or
 * error prints its fields instead of raw bytes. The builders in testing_support turn literals into
 * parsed records, and kSamples names the two committed timetables that the builder and round-trip
 * tests read.
 */
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_error.h"
#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

// Readable failure output for the records.
inline void PrintTo(const Departure& departure, std::ostream* out) {
    *out << "(" << departure.time;
    // Each mark goes through std::uint8_t before int, so a byte of 0x80 or more prints as 0x80 to
    // 0xff rather than as a negative number; std::dec after it keeps the next departure's time in
    // decimal.
    for (const char mark : departure.marks) {
        *out << " 0x" << std::hex << static_cast<int>(static_cast<std::uint8_t>(mark)) << std::dec;
    }
    *out << ")";
}

// The day mask prints in hex, the title as its raw bytes between quotes, then each departure in
// the form above.
inline void PrintTo(const DayBlock& block, std::ostream* out) {
    *out << "{mask 0x" << std::hex << static_cast<int>(block.dayMask) << std::dec << ", title \""
         << block.title << "\", departures";
    for (const Departure& departure : block.departures) {
        *out << " ";
        PrintTo(departure, out);
    }
    *out << "}";
}

inline void PrintTo(const TimetableFileData& data, std::ostream* out) {
    for (const DayBlock& block : data.blocks) {
        PrintTo(block, out);
        *out << " ";
    }
    *out << data.letters.size() << " letters, " << data.dollars.size() << " dollars";
}

inline void PrintTo(const TimetableError& error, std::ostream* out) {
    *out << "code " << static_cast<int>(error.code) << ", value " << error.value << ", digits \""
         << error.digits << "\", errno " << error.systemError << ", files " << error.fileCount << ": "
         << describe(error);
}

inline void PrintTo(const DecodeError& error, std::ostream* out) {
    *out << "code " << static_cast<int>(error.code) << " at " << error.offset << ", found " << error.found
         << ", expected " << error.expected << ": " << reasonText(error);
}

namespace testing_support {

// The sample timetables committed with the program, below the source tree.
inline constexpr std::array<std::string_view, 2> kSamples = {"samples/WEEKDAY.TBL", "samples/EXPRESS.TBL"};

// The lines, each followed by `ending`.
inline std::string joinLines(std::initializer_list<std::string_view> lines,
                             std::string_view ending = "\r\n") {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += ending;
    }
    return text;
}

inline Departure departure(int time, std::string_view marks = {}) {
    // The int goes straight into ServiceMinutes with no range check, so any value the caller
    // passes is kept.
    return Departure{static_cast<ServiceMinutes>(time), Marks(marks)};
}

inline DayBlock block(std::uint8_t mask, std::string title, std::vector<Departure> departures) {
    return DayBlock{mask, std::move(title), std::move(departures)};
}

inline TimetableFileData fileData(std::vector<DayBlock> blocks, std::vector<LetterRecord> letters = {},
                                  std::vector<DollarRecord> dollars = {}) {
    return TimetableFileData{std::move(blocks), std::move(letters), std::move(dollars)};
}

// A record from its leading bytes; the rest stays zero.
template <typename Record>
Record record(std::initializer_list<int> leading) {
    Record result;
    std::size_t i = 0;
    for (const int byte : leading) {
        // bytes.at throws std::out_of_range when more leading values are given than the record
        // holds, and each int keeps only its low eight bits.
        result.bytes.at(i++) = static_cast<std::uint8_t>(byte);
    }
    return result;
}

}  // namespace testing_support

}  // namespace tavenmori
