#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "conversion/timetable_image.h"

namespace tavenmori::bench {

// Timetable files as a line operator would write them (comments, letter and dollar records, weekday,
// Saturday and holiday blocks, marked departures), written to a directory in list order.
struct TimetableSet {
    std::vector<std::string> paths;
    TimetableImage image;  // what the files pack to
};

struct SetupError {
    std::string reason;
};

// Writes timetables into `directory` that pack to an image of exactly kImageCapacity bytes, and checks
// that the image decodes.
Result<TimetableSet, SetupError> writeFullImageTimetables(const std::filesystem::path& directory);

}  // namespace tavenmori::bench
