#include "conversion/timetable_text_encoding.h"

#include <gtest/gtest.h>

#include "conversion/timetable_fixtures.h"
#include "conversion/timetable_reader.h"

namespace tavenmori {
namespace {

using namespace testing_support;

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool multibyteUtf8;
};

void PrintTo(const Utf8Case& utf8Case, std::ostream* out) {
    *out << utf8Case.name;
}

class IsMultibyteUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsMultibyteUtf8, TellsUtf8FromOtherBytes) {
    EXPECT_EQ(isMultibyteUtf8(GetParam().bytes), GetParam().multibyteUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsMultibyteUtf8,
    ::testing::Values(
        Utf8Case{"AsciiOnly", "5:10 a35\r\n", false}, Utf8Case{"Empty", "", false},
        Utf8Case{"TwoByte", "caf\xC3\xA9", true}, Utf8Case{"ThreeByte", "#\xE6\xA3\xAE", true},
        Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"OverlongTwoByte", "\xC0\xAF", false}, Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
        Utf8Case{"OverlongFourByte", "\xF0\x8F\xBF\xBF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
        Utf8Case{"AboveHighestCodePoint", "\xF4\x90\x80\x80", false},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false}, Utf8Case{"LoneContinuation", "a\x80", false},
        Utf8Case{"CutShort", "\xE6\xA3", false}, Utf8Case{"ShiftJis", "#\x95\xBD\x93\xFA", false},
        Utf8Case{"Utf8ThenShiftJis", "\xE6\xA3\xAE \x95\xBD", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same timetable in Shift_JIS and in UTF-8: 森駅前行き, 平日, a:快速, $駅:5, a half-width ｱ mark.
const std::string kShiftJis =
    joinLines({"#\x90\x58\x89\x77\x91\x4F\x8D\x73\x82\xAB", "a:\x89\xF5\x91\xAC", "$\x89\x77:5", "[MON][FRI]",
               "#\x95\xBD\x93\xFA", "6:a05 \xB1\x31\x30"});
const std::string kUtf8 = joinLines({"#森駅前行き", "a:快速", "$駅:5", "[MON][FRI]", "#平日", "6:a05 ｱ10"});

TEST(Utf8Timetable, ReadsLikeItsShiftJisTwin) {
    const auto shiftJis = TimetableReader::parse(kShiftJis, "SJIS.TBL");
    ASSERT_TRUE(shiftJis.ok()) << describe(shiftJis.error());
    const auto utf8 = TimetableReader::parse(kUtf8, "UTF8.TBL");
    ASSERT_TRUE(utf8.ok()) << describe(utf8.error());
    EXPECT_EQ(utf8.value(), shiftJis.value());

    const TimetableFileData& data = utf8.value();
    EXPECT_EQ(data.blocks[0].title, "\x90\x58\x89\x77\x91\x4F\x8D\x73\x82\xAB");
    EXPECT_EQ(data.blocks[1].departures,
              (std::vector<Departure>{departure(365, "a"), departure(370, "\xB1")}));
}

TEST(Utf8Timetable, ByteOrderMarkIsRemoved) {
    const auto withMark = TimetableReader::parse("\xEF\xBB\xBF" + kUtf8, "BOM.TBL");
    ASSERT_TRUE(withMark.ok()) << describe(withMark.error());
    EXPECT_EQ(withMark.value(), TimetableReader::parse(kShiftJis, "SJIS.TBL").value());

    // With the mark even an ASCII file is UTF-8; its first line is still a title.
    const auto ascii = TimetableReader::parse("\xEF\xBB\xBF#Weekday\r\n5:10", "BOM.TBL");
    ASSERT_TRUE(ascii.ok());
    EXPECT_EQ(ascii.value(), fileData({block(0, "Weekday", {departure(310)})}));
}

TEST(Utf8Timetable, CharacterCp932CannotHoldNamesItsLine) {
    const auto result =
        TimetableReader::parse(joinLines({"#森駅前行き", "", "a:快速\xF0\x9F\x9A\x8C", "5:10"}), "EMOJI.TBL");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (ReadError{.code = ReadErrorCode::NotInShiftJis, .path = "EMOJI.TBL", .line = 3}));

    const auto afterMark = TimetableReader::parse("\xEF\xBB\xBF#A\n\xF0\x9F\x9A\x8C", "EMOJI.TBL");
    ASSERT_FALSE(afterMark.ok());
    EXPECT_EQ(afterMark.error(),
              (ReadError{.code = ReadErrorCode::NotInShiftJis, .path = "EMOJI.TBL", .line = 2}));
}

TEST(Utf8Timetable, ByteOrderMarkBeforeShiftJisIsRefused) {
    const auto result = TimetableReader::parse("\xEF\xBB\xBF" + kShiftJis, "MIXED.TBL");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (ReadError{.code = ReadErrorCode::MalformedUtf8, .path = "MIXED.TBL", .line = 1}));
}

TEST(Utf8Timetable, AsciiAndShiftJisAreKeptAsTheyAre) {
    EXPECT_EQ(toCp932Text(kShiftJis).value(), kShiftJis);
    EXPECT_EQ(toCp932Text("5:10\r\n").value(), "5:10\r\n");
}

}  // namespace
}  // namespace tavenmori
