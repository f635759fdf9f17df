#pragma once

#include <string>

#include "conversion/timetable_image_decoder.h"

namespace tavenmori::cli {

// A readable listing (UTF-8) of a decoded image: per file its dollar and letter records, per block
// its days, title and departures.
std::string listImage(const DecodedImage& image);

}  // namespace tavenmori::cli
