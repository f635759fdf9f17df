#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_records.h"

namespace tavenmori {

// Readable failure output for the records.
inline void PrintTo(const Departure& departure, std::ostream* out) {
    *out << "(" << departure.time;
    for (const std::uint8_t mark : departure.marks) {
        *out << " 0x" << std::hex << static_cast<int>(mark) << std::dec;
    }
    *out << ")";
}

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

namespace testing_support {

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
    return Departure{static_cast<ServiceMinutes>(time), Marks(marks.begin(), marks.end())};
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
        result.bytes.at(i++) = static_cast<std::uint8_t>(byte);
    }
    return result;
}

inline std::string sourceFile(std::string_view relative) {
    return std::string(TAVENMORI_SOURCE_DIR) + "/" + std::string(relative);
}

}  // namespace testing_support

}  // namespace tavenmori
