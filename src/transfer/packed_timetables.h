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

// Reads the timetable files at `paths` in order and packs them into one image. Fails with the read errors
// in list order, or with the one error of the file that keeps the image from being built, under its path.
Result<TimetableImage, std::vector<ReadError>> packTimetables(std::span<const std::string> paths,
                                                              ReadErrors readErrors);

}  // namespace tavenmori
