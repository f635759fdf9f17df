#pragma once

#include <span>
#include <string>
#include <vector>

#include "conversion/read_error.h"
#include "conversion/timetable_image_decoder.h"

namespace tavenmori {

// What the device will show for one file of an image, as lines of Japanese UTF-8 text: each block from
// block 0 on, as the file writes them, with its days and title, its departures as a station timetable (one
// line per hour in service order, each minute two digits after its marks), then the letter and dollar
// records. Hours after midnight keep their service numbers 24 and 25, so that they sort after the day's last
// hour. The departures and block headings that `warnings` (about this file) are about are marked with
// kWarnedMark.
std::vector<std::string> previewLines(const DecodedFile& file, std::span<const ReadWarning> warnings = {});

inline constexpr std::string_view kWarnedMark = "※";

}  // namespace tavenmori
