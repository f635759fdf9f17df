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
                                                          "【日 土】 Weekday",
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
                                      "【日 月 火 水 木 金 土 祝】 平日",
                                      "  06時 ｱ05",
                                      "  25時 59",
                                  }));
}

}  // namespace
}  // namespace tavenmori
