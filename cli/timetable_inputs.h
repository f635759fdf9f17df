#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "conversion/timetable_image.h"

namespace tavenmori::cli {

// What packing a list of timetable files gives: every problem found, or the image.
struct PackedTimetables {
    std::vector<std::string> problems;    // "FILE:LINE: reason" (or "FILE: reason"), in list order
    std::optional<TimetableImage> image;  // set only when there is no problem
};

// Reads every file, not only up to the first bad one, then packs them when all of them read.
PackedTimetables packTimetables(Arguments paths);

}  // namespace tavenmori::cli
