#pragma once

#include <cstdint>
#include <string>

#include "conversion/timetable_image_decoder.h"

namespace tavenmori {

// The text of decoded records in UTF-8, for people to read. Bytes that are not CP932 become U+FFFD.

// How a block's days are named: in Japanese («日 土», «曜日の指定なし» for none) or by the markers of a
// timetable file without their brackets («SUN SAT», «(default)» for none).
enum class DayNaming { Japanese, Markers };

// The days of a day mask, separated by spaces: Japanese names in calendar order (月 … 土 日 祝), markers in
// the order of the mask's bits.
std::string dayNames(std::uint8_t mask, DayNaming naming);

// A block's title without its padding; empty when it has none.
std::string titleText(const DecodedBlock& block);

// «A: Express»: the letter, then its text.
std::string letterText(const LetterRecord& record);

// «$ST1: A10 = 5»: the name, then each item as its mark and value, «=» for the value written as "=".
std::string dollarText(const DollarRecord& record);

}  // namespace tavenmori
