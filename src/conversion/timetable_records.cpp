#include "conversion/timetable_records.h"

namespace tavenmori {

std::size_t packedSize(const DayBlock& block) {
    std::size_t size = 1;
    for (const Departure& departure : block.departures) {
        size += 3 + departure.marks.size();
    }
    return size;
}

}  // namespace tavenmori
