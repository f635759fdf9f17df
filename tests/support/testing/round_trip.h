#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_records.h"

namespace tavenmori::test {

// What decoding the image of `file` must give, worked out from the file's tables alone: blocks from
// the highest index down, titles padded with spaces (a block without a title takes block 0's), and
// departures in time order with equal times in file order.
inline DecodedFile expectedDecoding(const TimetableFileData& file) {
    DecodedFile expected;
    expected.dollars = file.dollars;
    expected.letters = file.letters;
    const std::string& defaultTitle = file.blocks.front().title;
    for (auto block = file.blocks.rbegin(); block != file.blocks.rend(); ++block) {
        DecodedBlock decoded;
        decoded.dayMask = block->dayMask;
        const std::string& title = block->title.empty() ? defaultTitle : block->title;
        decoded.title.fill(' ');
        std::copy_n(title.begin(), std::min(title.size(), kTitleBytes), decoded.title.begin());
        decoded.departures = block->departures;
        std::stable_sort(decoded.departures.begin(), decoded.departures.end(),
                         [](const Departure& a, const Departure& b) { return a.time < b.time; });
        expected.blocks.push_back(std::move(decoded));
    }
    return expected;
}

inline DecodedImage expectedDecoding(std::span<const TimetableFileData> files) {
    DecodedImage expected;
    for (const TimetableFileData& file : files) {
        expected.files.push_back(expectedDecoding(file));
    }
    return expected;
}

}  // namespace tavenmori::test
