#include "conversion/timetable_records.h"

namespace tavenmori {

std::size_t packedSize(const Departure& departure) {
    return kDepartureFrameBytes + departure.marks.size();
}

std::size_t packedSize(const DayBlock& block) {
    std::size_t size = 1;
    for (const Departure& departure : block.departures) {
        size += packedSize(departure);
    }
    return size;
}

}  // namespace tavenmori
