#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "conversion/read_error.h"
#include "conversion/timetable_image.h"

namespace tavenmori {

// Whether reading goes on past a file that cannot be read: a transfer stops at the first, a check reports
// every one.
enum class ReadErrors { StopAtFirst, ReportAll };

// The image of the listed files, and what the user should know about files that read.
struct PackedTimetables {
    TimetableImage image;
    std::vector<ReadWarning> warnings;  // in list order
};

// Reads the timetable files at `paths` in order and packs them into one image. Fails with the read errors
// in list order, or with the one error of the file that keeps the image from being built, under its path.
Result<PackedTimetables, std::vector<ReadError>> packTimetables(std::span<const std::string> paths,
                                                                ReadErrors readErrors);

}  // namespace tavenmori
