#include "conversion/timetable_text_encoding.h"

#include <gtest/gtest.h>

#include "conversion/cp932.h"
#include "conversion/timetable_reader.h"
#include "testing/fixtures.h"
#include "timetable_fixtures.h"

namespace tavenmori {
namespace {

using namespace testing_support;

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool readsAsUtf8;
};

void PrintTo(const Utf8Case& utf8Case, std::ostream* out) {
    *out << utf8Case.name;
}

class ReadsAsUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ReadsAsUtf8, TellsUtf8FromShiftJis) {
    EXPECT_EQ(readsAsUtf8(GetParam().bytes), GetParam().readsAsUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsAsUtf8,
    ::testing::Values(
        Utf8Case{"AsciiOnly", "5:10 a35\r\n", false}, Utf8Case{"Empty", "", false},
        Utf8Case{"ThreeByte", "#\xE6\xA3\xAE", true}, Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"TwoByteAndThreeByte", "caf\xC3\xA9 \xE6\xA3\xAE", true},
        // Two-byte sequences alone are UTF-8 only where the bytes are not CP932: 0x80 is no CP932 byte,
        // and 0x97 (of «×», C3 97) is a lead byte without a trail byte before the line ends.
        Utf8Case{"TwoByteNotCp932", "\xC4\x80", true},
        Utf8Case{"TwoByteLeadBeforeLineEnd", "#\xC3\x97\r\n", true},
        // ... but where they are, they are half-width katakana: «ﾐｷ», «ﾆｼ», and «café» is «cafﾃｩ».
        Utf8Case{"HalfWidthKatakanaMiKi", "a:\xD0\xB7", false},
        Utf8Case{"HalfWidthKatakanaNiShi", "a:\xC6\xBC", false},
        Utf8Case{"TwoByteThatIsAlsoCp932", "caf\xC3\xA9", false},
        Utf8Case{"OverlongTwoByte", "\xC0\xAF", false}, Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
        Utf8Case{"OverlongFourByte", "\xF0\x8F\xBF\xBF", false}, Utf8Case{"Surrogate", "\xED\xA0\x80", false},
        Utf8Case{"AboveHighestCodePoint", "\xF4\x90\x80\x80", false},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false}, Utf8Case{"LoneContinuation", "a\x80", false},
        Utf8Case{"CutShort", "\xE6\xA3", false}, Utf8Case{"ShiftJis", "#\x95\xBD\x93\xFA", false},
        Utf8Case{"Utf8ThenShiftJis", "\xE6\xA3\xAE \x95\xBD", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same timetable in Shift_JIS and in UTF-8: 森駅前行き, 平日, a:快速, $駅:5, a half-width ｱ mark.
const std::string kShiftJis = test::fixtureText(test::kJapaneseShiftJisTimetable);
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
              (TimetableError{.code = TimetableErrorCode::NotInShiftJis, .path = "EMOJI.TBL", .line = 3}));

    const auto afterMark = TimetableReader::parse("\xEF\xBB\xBF#A\n\xF0\x9F\x9A\x8C", "EMOJI.TBL");
    ASSERT_FALSE(afterMark.ok());
    EXPECT_EQ(afterMark.error(),
              (TimetableError{.code = TimetableErrorCode::NotInShiftJis, .path = "EMOJI.TBL", .line = 2}));
}

TEST(Utf8Timetable, ByteOrderMarkBeforeShiftJisIsRefused) {
    const auto result = TimetableReader::parse("\xEF\xBB\xBF" + kShiftJis, "MIXED.TBL");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (TimetableError{.code = TimetableErrorCode::MalformedUtf8, .path = "MIXED.TBL", .line = 1}));
}

TEST(Utf8Timetable, AsciiAndShiftJisAreKeptAsTheyAre) {
    EXPECT_EQ(toCp932Text(kShiftJis).value(), kShiftJis);
    EXPECT_EQ(toCp932Text("5:10\r\n").value(), "5:10\r\n");
}

// Half-width katakana in pairs that are also well-formed UTF-8 stay Shift_JIS, in a short file and a long
// one: as UTF-8, «ﾐｷ» (D0 B7) would be the Cyrillic «з», and «ﾆｼ» (C6 BC) a letter CP932 does not have.
TEST(ShiftJisOrUtf8, HalfWidthKatakanaPairsStayShiftJis) {
    const auto shortFile =
        TimetableReader::parse(joinLines({"a:\xD0\xB7", "b:\xC6\xBC", "5:10"}), "KANA.TBL");
    ASSERT_TRUE(shortFile.ok()) << describe(shortFile.error());
    EXPECT_EQ(shortFile.value(),
              fileData({block(0, "", {departure(310)})},
                       {record<LetterRecord>({'a', 0xD0, 0xB7}), record<LetterRecord>({'b', 0xC6, 0xBC})}));

    // Eight day blocks titled «ﾐｷﾆｼ», each with 25 lines of departures marked «ﾐｷ» and «ﾆｼ».
    std::string longText;
    TimetableFileData expected = fileData({block(0, "", {})});
    for (int day = 0; day < 8; ++day) {
        longText += "[MON]\r\n#\xD0\xB7\xC6\xBC\r\n";
        DayBlock dayBlock = block(0x02, "\xD0\xB7\xC6\xBC", {});
        for (int line = 0; line < 25; ++line) {
            longText +=
                "6:\xD0\xB7"
                "05 \xC6\xBC"
                "10\r\n";
            dayBlock.departures.push_back(departure(365, "\xD0\xB7"));
            dayBlock.departures.push_back(departure(370, "\xC6\xBC"));
        }
        expected.blocks.push_back(dayBlock);
    }
    const auto longFile = TimetableReader::parse(longText, "KANA.TBL");
    ASSERT_TRUE(longFile.ok()) << describe(longFile.error());
    EXPECT_EQ(longFile.value(), expected);
}

// The other way: two-byte UTF-8 alone that is not CP932 is converted, in a short file and a long one.
// «#×» is C3 97: 97 is a CP932 lead byte, and the line ends before its trail byte.
TEST(ShiftJisOrUtf8, TwoByteUtf8ThatIsNotShiftJisIsConverted) {
    const auto shortFile = TimetableReader::parse(joinLines({"#\xC3\x97", "5:10"}), "TIMES.TBL");
    ASSERT_TRUE(shortFile.ok()) << describe(shortFile.error());
    EXPECT_EQ(shortFile.value(), fileData({block(0, "\x81\x7E", {departure(310)})}));

    // 200 lines of departures, then the title «ΑΒ×» in Greek letters, which CP932 holds.
    std::string longText;
    std::vector<Departure> departures;
    for (int line = 0; line < 200; ++line) {
        longText += "5:10 20\r\n";
        departures.insert(departures.end(), {departure(310), departure(320)});
    }
    longText += "#\xCE\x91\xCE\x92\xC3\x97\r\n";
    const auto longFile = TimetableReader::parse(longText, "GREEK.TBL");
    ASSERT_TRUE(longFile.ok()) << describe(longFile.error());
    EXPECT_EQ(longFile.value(), fileData({block(0, "\x83\x9F\x83\xA0\x81\x7E", departures)}));
}

TEST(Utf16Timetable, ReadsLikeItsShiftJisTwin) {
    const auto shiftJis = TimetableReader::parse(kShiftJis, "SJIS.TBL");
    ASSERT_TRUE(shiftJis.ok()) << describe(shiftJis.error());
    for (const std::string_view fixture :
         {test::kJapaneseUtf16LeTimetable, test::kJapaneseUtf16BeTimetable}) {
        SCOPED_TRACE(fixture);
        const auto utf16 = TimetableReader::read(test::fixturePath(fixture));
        ASSERT_TRUE(utf16.ok()) << describe(utf16.error());
        EXPECT_EQ(utf16.value(), shiftJis.value());
    }
}

// `text` in UTF-16 with its byte-order mark; a code unit may be a lone surrogate.
std::string utf16(std::u16string_view text, Utf16ByteOrder order) {
    const bool littleEndian = order == Utf16ByteOrder::LittleEndian;
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

TEST(Utf16Timetable, ProblemsNameTheirLine) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string extraBytes;
        TimetableErrorCode code;
        int line;
    };
    const Case cases[] = {
        {"CharacterCp932CannotHold", u"#A\r\n5:10 \U0001F68C\r\n", "", TimetableErrorCode::NotInShiftJis, 2},
        {"UnpairedHighSurrogate",
         u"#A\r\n\r\n#\xD800"
         u"B\r\n",
         "", TimetableErrorCode::MalformedUtf16, 3},
        {"LoneLowSurrogate", u"#\xDC00", "", TimetableErrorCode::MalformedUtf16, 1},
        {"HighSurrogateAtTheEnd", u"5:10\r\n\xD83D", "", TimetableErrorCode::MalformedUtf16, 2},
        {"OddByteCount", u"5:10\n6:00", "\x31", TimetableErrorCode::MalformedUtf16, 2},
        {"NulCharacter",
         std::u16string(u"6:2\0"
                        u"2",
                        5),
         "", TimetableErrorCode::NotText, 0},
    };
    for (const Case& c : cases) {
        for (const Utf16ByteOrder order : {Utf16ByteOrder::LittleEndian, Utf16ByteOrder::BigEndian}) {
            SCOPED_TRACE(std::string(c.name) + (order == Utf16ByteOrder::LittleEndian ? " LE" : " BE"));
            const auto result = TimetableReader::parse(utf16(c.text, order) + c.extraBytes, "UTF16.TBL");
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), (TimetableError{.code = c.code, .path = "UTF16.TBL", .line = c.line}));
        }
    }
}

}  // namespace
}  // namespace tavenmori
