/*
 * Builds two fixed timetable images for the upload tests, each as a plain byte vector whose length
 * the tests assert. workedExampleImage and twoFileImage assemble their bytes step by step, and
 * asTimetableImage then wraps either vector in the TimetableImage that UploadSequence::run takes.
 * The length given alongside that image comes from the same vector.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/timetable_image.h"

namespace tavenmori::test {

// One file, «#Weekday», «5:10 a35», «0:05», «[SAT][SUN]», «6:00 30», «A:Express», «$ST1:A10 = 5»:
// 125 bytes, two blocks, five departures.
inline std::vector<std::uint8_t> workedExampleImage() {
    // The header part adds 10 + 9 + 10 + 5 + 1 + 8 + 14 + 1 = 58 bytes, and the two blocks add the
    // rest, which gives the 125 the tests assert.
    std::vector<std::uint8_t> image = {0xff, 0xff, 0x23, 0x00, 0x3a, 0x00, 0x53, 0x54, 0x31, 0x00};
    image.insert(image.end(), 9, 0x00);
    image.insert(image.end(), {0x41, 0x0a, 0x00, 0x00, 0xff, 0xff, 0x00, 0x05, 0x00, 0xff});
    image.insert(image.end(), 5, 0x00);
    image.push_back(0x00);  // end of the dollar records
    image.insert(image.end(), {0x41, 0x45, 0x78, 0x70, 0x72, 0x65, 0x73, 0x73});
    image.insert(image.end(), 13 + 1, 0x00);
    image.push_back(0x00);  // end of the letter records
    // The first block is 2 + 9 + 11 + 7 + 2 = 31 bytes and the last is 2 + 9 + 11 + 11 + 2 = 35,
    // so 58 + 31 + 35 + the final zero gives 125.
    for (const bool lastBlock : {false, true}) {
        if (lastBlock) {
            image.insert(image.end(), {0xff, 0xff});
        } else {
            image.insert(image.end(), {0x59, 0x00});
        }
        image.insert(image.end(), {0x3a, 0x00, 0x57, 0x65, 0x65, 0x6b, 0x64, 0x61, 0x79});
        image.insert(image.end(), 11, 0x20);
        if (lastBlock) {
            image.insert(image.end(), {0x00, 0x36, 0x01, 0x00, 0x4f, 0x01, 0x61, 0x00, 0xa5, 0x05, 0x00});
        } else {
            image.insert(image.end(), {0x41, 0x68, 0x01, 0x00, 0x86, 0x01, 0x00});
        }
        image.insert(image.end(), {0xff, 0xff});
    }
    image.push_back(0x00);  // final zero
    return image;
}

// Two files, «5:10» and «6:00»: 73 bytes.
inline std::vector<std::uint8_t> twoFileImage() {
    std::vector<std::uint8_t> image;
    // Each block appends 4 + 18 + 6 = 28 bytes, so two 8-byte headers, two blocks and the final
    // zero give 73.
    const auto block = [&](std::uint8_t k, std::uint8_t timeLow, std::uint8_t timeHigh) {
        image.insert(image.end(), {0xff, 0xff, k, 0x00});
        image.insert(image.end(), 18, 0x20);
        image.insert(image.end(), {0x00, timeLow, timeHigh, 0x00, 0xff, 0xff});
    };
    image.insert(image.end(), {0x24, 0x00, 0x07, 0x00, 0x08, 0x00, 0x00, 0x00});
    block(0x08, 0x36, 0x01);
    image.insert(image.end(), {0xff, 0xff, 0x2b, 0x00, 0x2c, 0x00, 0x00, 0x00});
    block(0x2c, 0x68, 0x01);
    image.push_back(0x00);
    return image;
}

// The bytes go to the front of the bytes buffer, and length, not the buffer's size, says where the
// image ends.
inline TimetableImage asTimetableImage(const std::vector<std::uint8_t>& bytes) {
    TimetableImage image;
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin());
    image.length = bytes.size();
    return image;
}

}  // namespace tavenmori::test
