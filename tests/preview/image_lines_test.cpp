#include "preview/image_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "testing/fixtures.h"

namespace tavenmori {
namespace {

using Lines = std::vector<std::string>;

// The block of [SAT][SUN] has no title line of its own: in the image it takes the title of block 0.
TEST(TimetablePreviewText, ShowsTheWorkedExampleImageAsTheDeviceHoldsIt) {
    const auto decoded = TimetableImageDecoder::decode(test::workedExampleImage());
    ASSERT_TRUE(decoded.ok());
    ASSERT_EQ(decoded.value().files.size(), 1u);
    EXPECT_EQ(previewLines(decoded.value().files[0]), (Lines{
                                                          "【曜日の指定なし】 Weekday",
                                                          "  05時 10 a35",
                                                          "  24時 05",
                                                          "【土 日】 Weekday",
                                                          "  06時 00 30",
                                                          "記号 A: Express",
                                                          "$ST1: A10 = 5",
                                                      }));
}

TEST(TimetablePreviewText, NamesEveryDayAndConvertsShiftJisText) {
    DecodedBlock block;
    block.dayMask = 0xFF;
    const std::string title = "\x95\xbd\x93\xfa";  // 平日 in CP932
    std::copy(title.begin(), title.end(), block.title.begin());
    std::fill(block.title.begin() + static_cast<std::ptrdiff_t>(title.size()), block.title.end(), ' ');
    block.departures = {{6 * 60 + 5, "\xb1"}, {25 * 60 + 59, ""}};  // ｱ05 at 6, then 1:59 the next day
    DecodedBlock untitled;
    untitled.title.fill(' ');
    const DecodedFile file{.dollars = {}, .letters = {}, .blocks = {block, untitled}};
    EXPECT_EQ(previewLines(file), (Lines{
                                      "【曜日の指定なし】 (題名なし)",
                                      "  (発車なし)",
                                      "【月 火 水 木 金 土 日 祝】 平日",
                                      "  06時 ｱ05",
                                      "  25時 59",
                                  }));
}

// A listing of the image keeps every block; the window's preview leaves out a default block that only
// repeats what the day blocks show (here its title, carried by the block that has none of its own).
TEST(TimetablePreviewText, ListsARepeatingDefaultBlockOnlyWhenAskedToListEveryBlock) {
    DecodedBlock weekday;
    weekday.dayMask = 0x3E;
    weekday.title.fill(' ');
    std::copy_n("Weekday", 7, weekday.title.begin());
    weekday.departures = {{6 * 60, ""}};
    DecodedBlock defaultBlock = weekday;
    defaultBlock.dayMask = 0;
    defaultBlock.departures.clear();
    const DecodedFile file{.dollars = {}, .letters = {}, .blocks = {weekday, defaultBlock}};
    EXPECT_FALSE(defaultBlockHoldsItsOwn(file));
    const Lines weekdayLines = {"【月 火 水 木 金】 Weekday", "  06時 00"};
    Lines every = {"【曜日の指定なし】 Weekday", "  (発車なし)"};
    every.insert(every.end(), weekdayLines.begin(), weekdayLines.end());
    EXPECT_EQ(previewLines(file), every);
    EXPECT_EQ(previewLines(file, {}, DefaultBlock::WhenItHoldsItsOwn), weekdayLines);
}

// Each file after the heading of its name, and a warning marks only the file whose path it names.
TEST(TimetablePreviewText, HeadsEachFileOfAnImageWithItsName) {
    const auto decoded = TimetableImageDecoder::decode(test::workedExampleImage());
    ASSERT_TRUE(decoded.ok());
    DecodedImage twice = decoded.value();
    twice.files.push_back(twice.files[0]);
    const std::vector<std::string> names = {"A.TBL", "B.TBL"};
    const DecodedBlock& firstBlock = twice.files[0].blocks.back();
    const ReadWarning warning{.code = ReadWarningCode::RepeatedDeparture,
                              .path = "B.TBL",
                              .line = 2,
                              .block = 0,
                              .departures = {firstBlock.departures.front()}};
    const Lines lines = imagePreviewLines(twice, names, std::span(&warning, 1));
    const Lines file = previewLines(twice.files[0]);
    Lines expected = {"■ A.TBL"};
    expected.insert(expected.end(), file.begin(), file.end());
    expected.emplace_back();
    expected.emplace_back("■ B.TBL");
    const Lines warned = previewLines(twice.files[1], std::span(&warning, 1));
    expected.insert(expected.end(), warned.begin(), warned.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(warned[1], "  05時 ※10 a35");
}

}  // namespace
}  // namespace tavenmori
