/*
 * Finds and reads committed test fixtures below the source tree named by TAVENMORI_SOURCE_DIR at
 * build time, and builds inputs from them: image bytes, a long generated timetable text and a
 * TimetableImage. fixtureBytes goes through fixtureText, so both throw the same errors.
 */
#include "testing/fixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavenmori::test {

std::string sourcePath(std::string_view relative) {
    return std::string(TAVENMORI_SOURCE_DIR) + "/" + std::string(relative);
}

std::string fixturePath(std::string_view name) {
    return sourcePath("tests/support/fixtures/" + std::string(name));
}

// Reads in binary mode, so CR LF and Shift_JIS bytes arrive unchanged.
std::string fixtureText(std::string_view name) {
    const std::string path = fixturePath(name);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot read the fixture " + path);
    }
    if (!in.is_open()) {
        throw std::runtime_error("cannot open the fixture " + path);
    }
    return text;
}

std::vector<std::uint8_t> fixtureBytes(std::string_view name) {
    const std::string text = fixtureText(name);
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> workedExampleImage() {
    return fixtureBytes(kWorkedExampleImage);
}

std::vector<std::uint8_t> twoFileImage() {
    return fixtureBytes(kTwoFilesImage);
}

// Hours 5 to 18, each listing all sixty minutes padded to two digits, e.g. "5: 00 01 … 59" and CR
// LF, give 14 lines and 840 departures.
std::string longTimetableText() {
    std::string text;
    for (int hour = 5; hour < 19; ++hour) {
        text += std::to_string(hour) + ":";
        for (int minute = 0; minute < 60; ++minute) {
            text += (minute < 10 ? " 0" : " ") + std::to_string(minute);
        }
        text += "\r\n";
    }
    return text;
}

// Throws std::length_error for bytes beyond kImageCapacity; otherwise it copies them in front and
// records their count as the length.
TimetableImage asTimetableImage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > kImageCapacity) {
        throw std::length_error("an image of " + std::to_string(bytes.size()) + " bytes does not fit");
    }
    TimetableImage image;
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin());
    image.length = bytes.size();
    return image;
}

}  // namespace tavenmori::test
