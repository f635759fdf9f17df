#pragma once

#include <string>

#include "conversion/timetable_image_decoder.h"

namespace tavenmori {

// The text of decoded records in UTF-8, for people to read. Bytes that are not CP932 become U+FFFD.

// A block's title without its padding; empty when it has none.
std::string titleText(const DecodedBlock& block);

// «A: Express»: the letter, then its text.
std::string letterText(const LetterRecord& record);

// «$ST1: A10 = 5»: the name, then each item as its mark and value, «=» for the value written as "=".
std::string dollarText(const DollarRecord& record);

}  // namespace tavenmori
