#pragma once

#include <span>
#include <string>
#include <vector>

#include "conversion/timetable_error.h"
#include "conversion/timetable_image_decoder.h"

namespace tavenmori {

// The lines a person reads of a decoded image, in Japanese UTF-8 text. Bytes of the image that are not
// CP932 become U+FFFD; control characters are kept, for the caller to show as it can.

// Whether a preview shows the default block (block 0, the one the device uses on the days no other block
// names) when it holds nothing of its own: `Always` lists every block the image holds, as a listing of the
// image must; `WhenItHoldsItsOwn` leaves out a default block that only repeats what the day blocks show.
enum class DefaultBlock { Always, WhenItHoldsItsOwn };

// Whether the default block of `file` holds something no other block shows: a title that no other block's
// title holds (in the image a block without a title of its own carries the default block's; a file often
// names its line there and again in each block's title, as «平日 森駅前行き»), or a departure, time and
// marks, that no other block has. A default block that is the file's only block always does.
bool defaultBlockHoldsItsOwn(const DecodedFile& file);

// What the device will show for one file of an image, as lines of Japanese UTF-8 text: each block from
// block 0 on, as the file writes them, with its days and title, its departures as a station timetable (one
// line per hour in service order, each minute two digits after its marks), then the letter and dollar
// records. Hours after midnight keep their service numbers 24 and 25, so that they sort after the day's last
// hour. The departures and block headings that `warnings` (about this file) are about are marked with
// kWarnedMark; a default block that holds one of them is always shown, so that no mark is lost.
std::vector<std::string> previewLines(const DecodedFile& file, std::span<const ReadWarning> warnings = {},
                                      DefaultBlock defaultBlock = DefaultBlock::Always);

inline constexpr std::string_view kWarnedMark = "※";

// What heads a file's preview among several: the mark, then the file's name.
inline constexpr std::string_view kFileHeadingMark = "■ ";

// The preview of every file of an image, each after the heading of its name in `names` (one per file, in
// image order), an empty line between files. The warnings are matched to the files by their paths.
std::vector<std::string> imagePreviewLines(const DecodedImage& image, std::span<const std::string> names,
                                           std::span<const ReadWarning> warnings = {});

// A listing of every file of an image, for `tavenmori-cli show`: per file its dollar and letter records,
// per block (in image order, from the highest index down) its days as markers, title and departures.
std::vector<std::string> imageListingLines(const DecodedImage& image);

}  // namespace tavenmori
