#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "conversion/read_error.h"
#include "conversion/timetable_line.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

// Title line: bytes 2 to 19 of the byte view (fewer when the line is shorter). A double-byte character
// that the 19th byte would split is left out whole.
std::string readTitle(const TimetableLine& line);

// Letter line: the letter's code, then bytes 3 to 22 of the byte view, zero past the end of the line; a
// double-byte character that the 22nd byte would split is left out whole (zero in its place).
LetterRecord readLetterRecord(const TimetableLine& line);

// Day header: one bit per day marker found in the text view.
std::uint8_t readDayMask(const TimetableLine& line);

// Dollar line: the name before the first ":" and up to four items after it. An error leaves the path and
// the line to the caller.
Result<DollarRecord, ReadError> readDollarRecord(const TimetableLine& line);

}  // namespace tavenmori
