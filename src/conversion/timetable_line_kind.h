#pragma once

#include "conversion/timetable_line.h"

namespace tavenmori {

enum class LineKind { Ignored, Title, Dollar, Letter, DayHeader, Time };

// Classifies a line, already stripped of its leading spaces, by its first character and the position
// of its first ":".
LineKind classifyLine(const TimetableLine& line);

}  // namespace tavenmori
