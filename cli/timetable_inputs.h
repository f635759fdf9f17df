#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "conversion/timetable_image.h"

namespace tavenmori::cli {

// Reads every file, not only up to the first bad one, and packs them when all of them read. Without an
// image, each problem is on `problems` as "FILE:LINE: reason" (or "FILE: reason"), in list order.
std::optional<TimetableImage> packOrReport(std::span<const std::string> paths, std::ostream& problems);

}  // namespace tavenmori::cli
