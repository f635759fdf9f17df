#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_image.h"

namespace tavenmori::test {

// The committed fixtures in tests/support/fixtures.
//   worked_example.TBL: «#Weekday», «5:10 a35», «0:05», «[SAT][SUN]», «6:00 30», «A:Express»,
//     «$ST1:A10 = 5», Shift_JIS with CR LF; worked_example.bin: its image, 125 bytes.
//   one_departure_0510.TBL and one_departure_0600.TBL: «5:10» and «6:00»; two_files.bin: the image of
//   the two in that order, 73 bytes.
inline constexpr std::string_view kWorkedExampleTimetable = "worked_example.TBL";
inline constexpr std::string_view kWorkedExampleImage = "worked_example.bin";
inline constexpr std::string_view kFirstOfTwoTimetable = "one_departure_0510.TBL";
inline constexpr std::string_view kSecondOfTwoTimetable = "one_departure_0600.TBL";
inline constexpr std::string_view kTwoFilesImage = "two_files.bin";

// The full path of a fixture, or of a file below the source tree.
std::string fixturePath(std::string_view name);
std::string sourcePath(std::string_view relative);

// A fixture's bytes; throws std::runtime_error, naming the file, when it cannot be read.
std::vector<std::uint8_t> fixtureBytes(std::string_view name);
std::string fixtureText(std::string_view name);

// The worked example's image and the two-file image, as committed.
std::vector<std::uint8_t> workedExampleImage();
std::vector<std::uint8_t> twoFileImage();

TimetableImage asTimetableImage(const std::vector<std::uint8_t>& bytes);

}  // namespace tavenmori::test
