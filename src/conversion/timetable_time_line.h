#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "conversion/timetable_error.h"
#include "conversion/timetable_line.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

// The number at the start of a time line: its digits, with spaces and tabs among them skipped, up to
// the first other character. Saturates instead of overflowing.
long long readLeadingHour(const TimetableLine& line);

// hour * 60 + minute, with hours 0 and 1 taken as 24 and 25 so that departures after midnight sort
// after the evening; nothing when the result does not fit.
std::optional<ServiceMinutes> toServiceMinutes(long long hour, int minute);

// Appends the departures of a time line such as "6:05 15 a28 45" to `departures`, in line order; the
// problem, when the line is malformed (and then what was appended is not to be used), without the path
// and the line, which the caller adds.
std::optional<TimetableError> readDepartures(const TimetableLine& line, std::vector<Departure>& departures);

}  // namespace tavenmori
