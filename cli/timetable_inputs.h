#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "conversion/timetable_image.h"

namespace tavenmori::cli {

// Reads every file, not only up to the first bad one, and packs them when all of them read. Each problem
// goes to `problems` as "FILE:LINE: reason" (or "FILE: reason"), in list order; with an image, each
// warning about a file goes there as "FILE: 警告: reason".
std::optional<TimetableImage> packOrReport(std::span<const std::string> paths, std::ostream& problems);

}  // namespace tavenmori::cli
