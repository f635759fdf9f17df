#pragma once

#include <cstddef>
#include <functional>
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
    std::vector<ReadWarning> warnings;  // in list order, each file's in line order
};

// Why the listed files make no image, and the warnings about those of them that read.
struct PackFailure {
    std::vector<ReadError> errors;  // in list order; perhaps none when reading was stopped
    std::vector<ReadWarning> warnings{};
};

// Whether to go on to the file at this index of the paths.
using ProceedToFile = std::function<bool(std::size_t index)>;

// Reads the timetable files at `paths` in order, looking at each for warnings, and packs them into one
// image. Fails with the read errors in list order, or with the one error of the file that keeps the image
// from being built, under its path. `proceed`, when given, is asked before each file; once it says no,
// nothing more is read or packed and the result is a failure with the errors found so far, perhaps none.
Result<PackedTimetables, PackFailure> packTimetables(std::span<const std::string> paths,
                                                     ReadErrors readErrors,
                                                     const ProceedToFile& proceed = {});

}  // namespace tavenmori
