/*
 * Checks the warnings that TimetableReader::parseChecked and readChecked give for lines that parse
 * but likely don't say what the writer meant. Test lines are written in UTF-8, converted to CP932
 * and joined with CRLF into file content, which is parsed under the path T.TBL. Most cases put
 * their lines after a fixed context and compare each warning's code and line, shifted back by the
 * context's length. The same cases confirm that warnings leave the parsed data as plain parse
 * gives it, and whole files written as meant must yield no warning.
 */
#include "conversion/timetable_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "conversion/cp932.h"
#include "conversion/timetable_fixtures.h"
#include "conversion/timetable_reader.h"
#include "support/fixtures.h"

namespace tavenmori {
namespace {

using namespace testing_support;
using Code = ReadWarningCode;

// Each case's lines follow these: a letter line for «A», a day header and one departure, so that a case
// shows only its own warnings. Line numbers in the cases count from the case's first line.
const std::vector<std::string> kContext = {"A:快速", "[MON]", "5:00"};
// Subtracted from every warning's line, so that a case's expected line numbers count from its own
// first line.
const int kContextLines = static_cast<int>(kContext.size());

// Gives the CP932 bytes the reader sees for a UTF-8 test line. A line that CP932 cannot hold fails
// the current test and becomes an empty string, so the file is still built and the other checks
// still run.
std::string cp932(const std::string& utf8) {
    auto text = utf8ToCp932(utf8);
    EXPECT_TRUE(text.ok()) << utf8;
    return text.ok() ? text.value() : std::string();
}

// Writes the context lines first and then the case's lines, each ending in CRLF; the loop over two
// pointers walks both vectors in order without copying them.
std::string fileOf(const std::vector<std::string>& context, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::vector<std::string>* part : {&context, &lines}) {
        for (const std::string& line : *part) {
            text += cp932(line) + "\r\n";
        }
    }
    return text;
}

// A read error fails the test with its message and yields an empty CheckedTimetable, so the
// comparisons after it still run and show what differs.
CheckedTimetable check(const std::string& content) {
    auto checked = TimetableReader::parseChecked(content, "T.TBL");
    EXPECT_TRUE(checked.ok()) << describe(checked.error());
    return checked.ok() ? std::move(checked).value() : CheckedTimetable{};
}

using Placed = std::pair<Code, int>;

std::vector<Placed> placesOf(const std::vector<ReadWarning>& warnings, int offset) {
    std::vector<Placed> places;
    for (const ReadWarning& warning : warnings) {
        places.emplace_back(warning.code, warning.line == 0 ? 0 : warning.line - offset);
    }
    return places;
}

// The lines of one case and the warnings they must give, as code and case line, in the order the
// reader reports them.
struct WarnCase {
    std::vector<std::string> lines;
    std::vector<Placed> expected;
};

// Lines as people type them by mistake, and the warnings they give.
const WarnCase kWarnCases[] = {
    // What the device got, unseen, before there were warnings.
    {{"8:1５"}, {{Code::FullWidthInTimeLine, 1}}},
    {{"８:15"}, {{Code::FullWidthLineStart, 1}}},
    {{"8：15"}, {{Code::FullWidthInTimeLine, 1}}},
    {{"8"}, {{Code::TimeWithoutColon, 1}}},
    {{"8:15,30"}, {{Code::SeparatorMark, 1}}},
    {{"8:ABCDEFGH45"}, {{Code::ManyMarks, 1}, {Code::UnknownLetterMark, 1}}},
    {{"#1渋谷駅 東横線 下り"}, {{Code::TitleTooLong, 1}}},
    {{"A:急行 元町・中華街行き 各駅停車"}, {{Code::LetterTextTooLong, 1}}},
    // Lines that start with a full-width twin of what starts an entry, and are ignored.
    {{"＃渋谷駅"}, {{Code::FullWidthLineStart, 1}}},
    {{"＄ST1:A10 = 5"}, {{Code::FullWidthLineStart, 1}}},
    {{"［MON］"}, {{Code::FullWidthLineStart, 1}}},
    {{"［ＳＡＴ］［ＳＵＮ］"}, {{Code::FullWidthLineStart, 1}}},
    {{"　8:15 30"}, {{Code::FullWidthLineStart, 1}}},
    {{"　　#渋谷駅"}, {{Code::FullWidthLineStart, 1}}},
    {{"　[SAT]"}, {{Code::FullWidthLineStart, 1}}},
    // Time lines that read as other times.
    {{"8:15 ３0"}, {{Code::FullWidthInTimeLine, 1}}},
    {{"5 10"}, {{Code::HourTooManyDigits, 1}}},
    {{"1 05"}, {{Code::HourTooManyDigits, 1}}},
    {{"10 :30"}, {{Code::TimeLineIgnored, 1}}},
    {{"123:45"}, {{Code::TimeLineIgnored, 1}}},
    // Marks.
    {{"8:15 .30"}, {{Code::SeparatorMark, 1}}},
    {{"8:15/30"}, {{Code::SeparatorMark, 1}}},
    {{"8:x15"}, {{Code::UnknownLetterMark, 1}}},
    {{"8:aab15"}, {{Code::ManyMarks, 1}, {Code::UnknownLetterMark, 1}}},
    {{"8:-.-15"}, {{Code::SeparatorMark, 1}, {Code::ManyMarks, 1}}},
    // The same departure twice in a block, within a line or in a copied line.
    {{"8:15 15"}, {{Code::RepeatedDeparture, 1}}},
    {{"8:15 a30", "9:00", "8:15 a30"}, {{Code::RepeatedDeparture, 3}}},
    // Day headers.
    {{"[FRl]", "6:00"}, {{Code::UnknownDayMarker, 1}}},
    {{"[mon]", "6:00"}, {{Code::DayMarkerCase, 1}}},
    {{"[MON][TUE][WED][THU][FRl]", "6:00"}, {{Code::UnknownDayMarker, 1}}},
    {{"[MON][Tue]", "6:00"}, {{Code::DayMarkerCase, 1}}},
    {{"[平日]", "6:00"}, {{Code::UnknownDayMarker, 1}}},
    // Letter and dollar lines.
    {{"AB:x"}, {{Code::LetterColonMisplaced, 1}}},
    {{"A :快速"}, {{Code::LetterColonMisplaced, 1}}},
    {{"B：快速"}, {{Code::LetterColonMisplaced, 1}}},
    {{"$ST1:"}, {{Code::DollarWithoutItems, 1}}},
    {{"$ST1: >"}, {{Code::DollarWithoutItems, 1}}},
    // Several in one file, in line order.
    {{"8", "#1渋谷駅 東横線 下り", "[mon]", "9:y00"},
     {{Code::TimeWithoutColon, 1},
      {Code::TitleTooLong, 2},
      {Code::DayMarkerCase, 3},
      {Code::UnknownLetterMark, 4}}},
};

// Each case is read as its own file behind the context; a failing check streams the case's first
// line, which names the case, since all cases run in one test.
TEST(TimetableCheck, EachSuspiciousLineGivesItsWarning) {
    for (const WarnCase& warnCase : kWarnCases) {
        const std::string content = fileOf(kContext, warnCase.lines);
        const CheckedTimetable checked = check(content);
        EXPECT_EQ(placesOf(checked.warnings, kContextLines), warnCase.expected) << warnCase.lines.front();
        // The check only looks: the tables are those the reader gives without it.
        EXPECT_EQ(checked.data, TimetableReader::parse(content, "T.TBL").value()) << warnCase.lines.front();
        // The path on each warning is the name passed to parseChecked, since no file is opened
        // here.
        for (const ReadWarning& warning : checked.warnings) {
            EXPECT_EQ(warning.path, "T.TBL");
        }
    }
}

TEST(TimetableCheck, AFileWithoutDeparturesIsWarnedAsAWhole) {
    const CheckedTimetable checked = check(fileOf({}, {"#題名だけ", "[MON]", "8:"}));
    EXPECT_EQ(checked.warnings, (std::vector<ReadWarning>{{.code = Code::NoDepartures, .path = "T.TBL"}}));
    EXPECT_EQ(describe(checked.warnings.front()),
              "T.TBL: 警告: 発車時刻が一つもありません: "
              "時刻のない時刻表になります。ファイルの中身を確かめてください");
}

// What each warning holds, for the message and the preview: the departures the device gets, the text kept.
TEST(TimetableCheck, WarningsSayWhatTheDeviceGets) {
    const CheckedTimetable checked =
        check(fileOf(kContext, {"8:1５", "8:15,30", "#1渋谷駅 東横線 下り",
                                "A:急行 元町・中華街行き 各駅停車", "[SAT]", "5 10", "[mon]"}));
    ASSERT_EQ(checked.warnings.size(), 6u);
    const ReadWarning& fullWidth = checked.warnings[0];
    EXPECT_EQ(fullWidth.line, 4);
    EXPECT_EQ(fullWidth.block, 1u);
    // The full-width ５ is skipped, so "1" is the minute: 8 × 60 + 1 = 481, sent as 08:01.
    EXPECT_EQ(fullWidth.departures, std::vector<Departure>{departure(481)});
    EXPECT_EQ(describe(fullWidth),
              "T.TBL:4: 警告: 時刻の行に全角の「５」があり、区切りとして読み飛ばされます"
              "（端末には 08:01 として送られます）: 数字と「:」は半角で書いてください");
    // Only the marked departure is listed: 8:30 is 8 × 60 + 30 = 510, with "," as its mark, and
    // 8:15 is left out.
    EXPECT_EQ(checked.warnings[1].departures, std::vector<Departure>{departure(510, ",")});
    EXPECT_EQ(
        reasonText(checked.warnings[1]),
        "分の間の「,」は区切りではなく印として読まれます（端末には 08:30（印「,」） として送られます）: "
        "分と分の間は空白で区切ってください");
    // The title is 19 bytes in CP932 and the limit is 18. The cut falls inside the two-byte り, so
    // the kept text stops before it, at 17 bytes, while value holds the full length.
    EXPECT_EQ(checked.warnings[2].text, cp932("1渋谷駅 東横線 下"));
    EXPECT_EQ(checked.warnings[2].value, 19);
    // In the same way, the letter text is 21 bytes against a limit of 20, and the kept text ends
    // before き, at 19 bytes.
    EXPECT_EQ(checked.warnings[3].text, cp932("急行 元町・中華街行"));
    const ReadWarning& hour = checked.warnings[4];
    // Without a colon, all of "510" is read as the hour, so the departures are 510 × 60 + 5 =
    // 30605 and 510 × 60 + 10 = 30610.
    EXPECT_EQ(hour.value, 510);
    EXPECT_EQ(hour.block, 2u);
    EXPECT_EQ(hour.departures, (std::vector<Departure>{departure(30605), departure(30610)}));
    EXPECT_EQ(checked.warnings[5].text, "[mon]");
    EXPECT_EQ(checked.warnings[5].block, 3u);
    for (const ReadWarning& warning : checked.warnings) {
        EXPECT_NE(describe(warning).find("T.TBL:" + std::to_string(warning.line) + ": 警告: "),
                  std::string::npos);
    }
}

// Lines written as meant: marks a file explains, notes, Japanese between entries, titles and texts that fit.
const char* const kQuietLines[] = {
    "; 特急 みなと号  森駅 → 湊港",
    "; 印: A は全車指定席、B は湊港まで延長運転、- は途中駅通過",
    "",
    "   ",
    "Note: 平日のみ運転",
    "１番線から発車",
    "　（注）土曜は運休",
    "　[注] 土曜は運休",
    "　1番線から発車",
    "［注］臨時列車あり",
    "#",
    "#森駅前行き",
    "#特急みなと湊港行き",
    "#123456789012345678",
    "#特急みなと湊港行き   ",
    "a:快速",
    "A:12345678901234567890",
    "A:12345678901234567890  ",
    "b:全車指定席湊港まで行",
    "$ST1:A10 = 5",
    "$:5",
    "$特急券:=  760",
    "$自由席:A2 =  5 >",
    "[MON][TUE][WED][THU][FRI]",
    "[SAT][SUN]",
    "[SUN][HOL]",
    "[SAT] [臨時]",
    "6:05 15 a28 45",
    "7:02 a10 18 a26 34",
    "0:05",
    "1:30",
    "23:59",
    "14:-30",
    "6:a05 ｱ10",
    "9:Aa00 b-20",
    "5:a 10",
    "10:00 20 快速 40",
    "8:",
    " 11:00 30",
};

// B:延長 joins the context so that the b marks in the quiet lines have a letter line. Offset 0 is
// passed because no warning is expected anywhere, context lines included.
TEST(TimetableCheck, LinesWrittenAsMeantGiveNoWarning) {
    for (const char* line : kQuietLines) {
        const CheckedTimetable checked = check(fileOf({"A:快速", "B:延長", "[MON]", "5:00"}, {line}));
        EXPECT_EQ(placesOf(checked.warnings, 0), std::vector<Placed>{}) << line;
    }
}

// A day of a suburban line, as people write one: notes, marks explained, three day blocks, after midnight.
const std::vector<std::string> kDayTimetable = {
    "; 森ヶ丘線  森ヶ丘 → 森駅前",
    "; a: 快速、b: 森駅前止まり、c: 車庫行き",
    "a:快速",
    "b:森駅前止まり",
    "c:車庫行き",
    "$森ヶ丘:A3 =  12 >",
    "#森駅前行き",
    "[MON][TUE][WED][THU][FRI]",
    "#平日",
    "5:12 32 52",
    "6:05 a15 25 a35 45 55",
    "7:00 a06 12 a18 24 a30 36 a42 48 a54",
    "8:00 a06 12 a18 24 a30 36 a42 48 a54",
    "9:05 20 35 50",
    "10:05 20 35 50",
    "11:05 35",
    "12:05 35",
    "13:05 35",
    "14:05 35",
    "15:05 20 35 50",
    "16:05 a15 25 a35 45 55",
    "17:05 a15 25 a35 45 55",
    "18:05 a15 25 a35 45 55",
    "19:10 30 50",
    "20:10 30 b55",
    "21:20 b50",
    "22:20 b55",
    "23:30 c50",
    "0:20 c45",
    "[SAT]",
    "#土曜",
    "6:10 40",
    "7:10 40",
    "8:10 a25 40 a55",
    "9:10 40",
    "22:10 c40",
    "[SUN][HOL]",
    "#休日",
    "7:10 40",
    "8:10 40",
    "21:10 c40",
};

// A hand-written day timetable, each path in kSamples and each fixture must read without a
// warning. readChecked reads from disk, so the Shift_JIS and both UTF-16 fixtures also pass
// through encoding detection first.
TEST(TimetableCheck, GoodFilesGiveNoWarning) {
    EXPECT_EQ(check(fileOf({}, kDayTimetable)).warnings, std::vector<ReadWarning>{});
    for (const std::string_view sample : kSamples) {
        const auto checked = TimetableReader::readChecked(test::sourcePath(sample));
        ASSERT_TRUE(checked.ok()) << describe(checked.error());
        EXPECT_EQ(checked.value().warnings, std::vector<ReadWarning>{}) << sample;
    }
    for (const std::string_view fixture :
         {test::kWorkedExampleTimetable, test::kFirstOfTwoTimetable, test::kSecondOfTwoTimetable,
          test::kJapaneseShiftJisTimetable, test::kJapaneseUtf16LeTimetable,
          test::kJapaneseUtf16BeTimetable}) {
        const auto checked = TimetableReader::readChecked(test::fixturePath(fixture));
        ASSERT_TRUE(checked.ok()) << describe(checked.error());
        EXPECT_EQ(checked.value().warnings, std::vector<ReadWarning>{}) << fixture;
    }
}

}  // namespace
}  // namespace tavenmori
