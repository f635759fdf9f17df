#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "conversion/timetable_error.h"
#include "conversion/timetable_image.h"

namespace tavenmori::cli {

// The image of the files, when they all read, and the warnings reported about them.
struct ReportedImage {
    std::optional<TimetableImage> image{};
    std::vector<ReadWarning> warnings{};
};

// Reads every file, not only up to the first bad one, and packs them when all of them read. Each problem
// goes to `problems` as "FILE:LINE: reason" (or "FILE: reason"), in list order, then each warning about
// every file that reads, also when another file does not, as "FILE:LINE: 警告: reason".
ReportedImage packOrReport(std::span<const std::string> paths, std::ostream& problems);

}  // namespace tavenmori::cli
