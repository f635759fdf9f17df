#pragma once

#include <string>
#include <vector>

#include "conversion/timetable_image_decoder.h"

namespace tavenmori {

// What the device will show for one file of an image, as lines of Japanese UTF-8 text: each block from
// block 0 on, as the file writes them, with its days and title, its departures as a station timetable (one
// line per hour in service order, each minute two digits after its marks), then the letter and dollar
// records. Hours after midnight keep their service numbers 24 and 25, so that they sort after the day's last
// hour.
std::vector<std::string> previewLines(const DecodedFile& file);

}  // namespace tavenmori
