/*
 * Computes how many bytes departures and day blocks take when packed into the timetable image, and
 * whether a file has any departure at all.
 */
#include "conversion/timetable_records.h"

#include <algorithm>

namespace tavenmori {

std::size_t packedSize(const Departure& departure) {
    return kDepartureFrameBytes + departure.marks.size();
}

std::size_t packedSize(const DayBlock& block) {
    // An empty block still packs to 1 byte; two departures without marks add 2 *
    // kDepartureFrameBytes to that, and each mark character adds one more.
    std::size_t size = 1;
    for (const Departure& departure : block.departures) {
        size += packedSize(departure);
    }
    return size;
}

bool hasDepartures(const TimetableFileData& data) {
    return std::any_of(data.blocks.begin(), data.blocks.end(),
                       [](const DayBlock& block) { return !block.departures.empty(); });
}

}  // namespace tavenmori
