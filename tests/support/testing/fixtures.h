#pragma once

#include <cstddef>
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
//   japanese_shift_jis.TBL: «#森駅前行き», «a:快速», «$駅:5», «[MON][FRI]», «#平日», «6:a05 ｱ10», CR LF;
//   japanese_utf16le.TBL and japanese_utf16be.TBL: the same text in UTF-16, each with its byte-order mark.
inline constexpr std::string_view kWorkedExampleTimetable = "worked_example.TBL";
inline constexpr std::string_view kWorkedExampleImage = "worked_example.bin";
inline constexpr std::string_view kFirstOfTwoTimetable = "one_departure_0510.TBL";
inline constexpr std::string_view kSecondOfTwoTimetable = "one_departure_0600.TBL";
inline constexpr std::string_view kTwoFilesImage = "two_files.bin";
inline constexpr std::string_view kJapaneseShiftJisTimetable = "japanese_shift_jis.TBL";
inline constexpr std::string_view kJapaneseUtf16LeTimetable = "japanese_utf16le.TBL";
inline constexpr std::string_view kJapaneseUtf16BeTimetable = "japanese_utf16be.TBL";

// A timetable of one departure a minute for 14 hours, 840 departures, with CR LF: its image takes
// kLongTimetableImageBytes, which a link paced at 2400 baud takes about ten seconds to carry.
inline constexpr std::size_t kLongTimetableImageBytes = 2554;
std::string longTimetableText();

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
