/*
 * Checks the Japanese text that describe gives for each TimetableError and each kind of
 * ReadWarning. Errors run as a parameterized suite over a table of errors and expected messages,
 * including BuildErrors brought to the same type by asTimetableError with a file path. Warnings
 * run as a loop over pairs in one test, and each warning message says what the device is sent and
 * how to write the line instead. Byte counts in the error messages carry thousands separators.
 */
#include "conversion/timetable_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "conversion/timetable_image.h"
#include "timetable_fixtures.h"

namespace tavenmori {
namespace {

// Every problem as the user reads it: "path:line: reason", or "path: reason" for a whole file.
struct TextCase {
    // Each case sets only the fields its code uses; the others are left to their defaults.
    TimetableError error;
    std::string text;
};

// ChangedWhileRead names only the path. The BuildError cases read the second number as a
// zero-based file index, so 6 becomes the 7th file, shown with its 20,002 bytes beside the 20,001
// that can be sent at once; with an empty path, the message begins at the colon.
std::vector<TextCase> textCases() {
    using enum TimetableErrorCode;
    return {
        {{.code = CannotOpen, .path = "/t/A.TBL", .systemError = ENOENT},
         "/t/A.TBL: ファイルが見つかりません: 消されたか、名前が変わったか、別の場所へ移されたようです"},
        {{.code = CannotOpen, .path = "/t/A.TBL", .systemError = EACCES},
         "/t/A.TBL: ファイルを開けません（Permission denied）"},
        {{.code = CannotRead, .path = "/t", .systemError = EISDIR},
         "/t: ファイルを読めません（Is a directory）"},
        {{.code = NotRegularFile, .path = "A.TBL"},
         "A.TBL: 通常のファイルではありません: 時刻表を書いたファイルを選んでください"},
        {{.code = FileTooLarge, .path = "A.TBL"},
         "A.TBL: ファイルが大きすぎます（上限は8,388,608バイト）: 時刻表を書いたファイルを選んでください"},
        {{.code = OutOfMemory, .path = "A.TBL"},
         "A.TBL: メモリが足りません: ほかのプログラムを閉じてからやり直してください"},
        {{.code = EmptyFile, .path = "A.TBL"},
         "A.TBL: ファイルが空です: 時刻表を書いたファイルを選んでください"},
        {{.code = NotText, .path = "A.TBL"},
         "A.TBL: テキストファイルではありません（NUL文字（0x00）があります）: "
         "時刻表を書いたテキストファイルを選んでください"},
        {{.code = MalformedUtf8, .path = "A.TBL", .line = 1},
         "A.TBL:1: UTF-8として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください"},
        {{.code = MalformedUtf16, .path = "A.TBL", .line = 2},
         "A.TBL:2: UTF-16として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください"},
        {{.code = NotInShiftJis, .path = "A.TBL", .line = 3},
         "A.TBL:3: Shift_JIS（CP932）で表せない文字があります: "
         "絵文字などは使わず、Shift_JISにある文字に置き換えて"
         "ください"},
        {{.code = NoMinute, .path = "A.TBL", .line = 2},
         "A.TBL:2: 分の数字がありません: 印（「a」など）の後には分を書いてください"},
        {{.code = MinuteAboveLimit, .path = "A.TBL", .line = 4, .value = 60, .digits = "060"},
         "A.TBL:4: 分が59を超えています（060）: 分は0から59で書いてください"},
        {{.code = MinuteAboveLimit, .path = "A.TBL", .line = 4, .digits = "1234567890…"},
         "A.TBL:4: 分が59を超えています（1234567890…）: 分は0から59で書いてください"},
        {{.code = TimeTooLarge, .path = "A.TBL", .line = 5, .value = 32825},
         "A.TBL:5: 時刻が大きすぎます: "
         "「6:05」のように時と分を「:」で区切ってください（「:」のない行では先頭の数字が"
         "すべて時として読まれます）"},
        {{.code = DoubleByteMark, .path = "A.TBL", .line = 6, .value = 0x82A0},
         "A.TBL:6: 時刻の印に全角文字は使えません: 印には半角文字を使ってください"},
        {{.code = TooManyDayHeaders, .path = "A.TBL", .line = 9},
         "A.TBL:9: 曜日の見出しが多すぎます（9個目）: 一つのファイルに8個までです"},
        {{.code = BlockTooLarge, .path = "A.TBL", .line = 100, .value = 3002},
         "A.TBL:100: 一つの曜日の発車時刻が多すぎます（3,002バイト、上限は3,001バイト）: 時刻か印を減らすか、"
         "曜日の見出しで分けてください"},
        {{.code = TooManyLetters, .path = "A.TBL", .line = 54},
         "A.TBL:54: 「A:」のような文字の行が多すぎます（54個目）: 一つのファイルに53個までです"},
        {{.code = TooManyDollars, .path = "A.TBL", .line = 22},
         "A.TBL:22: 「$」の行が多すぎます（22個目）: 一つのファイルに21個までです"},
        {{.code = DollarValueTooLarge, .path = "A.TBL", .line = 1, .value = 32768, .digits = "32768"},
         "A.TBL:1: $行の値が大きすぎます（32768）: 値は0から32767までにしてください"},
        {{.code = ChangedWhileRead, .path = "A.TBL"}, "A.TBL: 読んでいる間にファイルが変わりました"},
        {asTimetableError(BuildError{BuildErrorCode::NoFiles}, ""),
         ": 送る時刻表がありません: ファイルを一つ以上選んでください"},
        {asTimetableError(BuildError{BuildErrorCode::NoDayBlocks, 1}, "B.TBL"),
         "B.TBL: 時刻表に曜日のブロックがありません"},
        {asTimetableError(BuildError{BuildErrorCode::ImageTooLarge, 6, 20002}, "G.TBL"),
         "G.TBL: 時刻表が大きすぎます: "
         "7番目のファイルまでで20,002バイトになり、一度に送れる20,001バイトを超えます。"
         "ファイルを減らしてください"},
    };
}

// gtest finds this overload by argument-dependent lookup, so a failing parameter prints as its
// expected message.
void PrintTo(const TextCase& textCase, std::ostream* out) {
    *out << textCase.text;
}

class TimetableErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimetableErrorText, TellsTheUserWhatToFix) {
    EXPECT_EQ(describe(GetParam().error), GetParam().text);
}

// Each table entry becomes its own test, named by its index under EveryCode, so a wrong message
// fails alone.
INSTANTIATE_TEST_SUITE_P(EveryCode, TimetableErrorText, ::testing::ValuesIn(textCases()));

// Each warning says what the device gets and how to write the line instead. Text from the file is CP932.
TEST(ReadWarningText, TellsWhatTheDeviceGetsAndHowToWriteIt) {
    using Code = ReadWarningCode;
    // 488 is 8 × 60 + 8, because a colonless "8" serves as both hour and minute and is sent as
    // 08:08.
    const std::vector<Departure> eightOhEight = {{488, ""}};
    // The shared ending of the TimeWithoutColon message; HourTooManyDigits writes its own, with
    // 5:10 as the example for the value 510.
    const std::string how = ": 「8:15」のように時と分を半角の「:」で区切ってください";
    // The shared ending of both UnknownDayMarker messages, listing the eight day headers that the
    // reader takes.
    const std::string days =
        ": 曜日は [SUN] [MON] [TUE] [WED] [THU] [FRI] [SAT] [HOL] のどれかを半角大文字で書いてください";
    // Departures are minutes from midnight shown as hh:mm, with any mark in 印「」: 481 is 08:01, 495
    // is 08:15, 510 is 08:30, 525 is 08:45, and 30605 is 510 × 60 + 5. For RepeatedDeparture, a
    // value equal to the warning's own line means the repeat is within that line, while a
    // different value, 3 here, is named as the earlier line. UnknownDayMarker with value 0 says
    // the block enters no day, and with a nonzero value it says only that day is left out.
    const std::pair<ReadWarning, std::string> cases[] = {
        {{.code = Code::NoDepartures, .path = "/t/A.TBL"},
         "/t/A.TBL: 警告: 発車時刻が一つもありません: "
         "時刻のない時刻表になります。ファイルの中身を確かめてください"},
        {{.code = Code::FullWidthLineStart, .path = "A.TBL", .line = 3, .text = "\x82\x57"},
         "A.TBL:3: 警告: 行が全角の「８」で始まるので、この行は読まれず、端末には何も送られません: "
         "行の頭の「#」「$」「[」、数字と「:」は半角で書き、行の頭の全角空白は消してください"},
        {{.code = Code::FullWidthInTimeLine,
          .path = "A.TBL",
          .line = 3,
          .text = "\x82\x54",
          .departures = {{481, ""}}},
         "A.TBL:3: 警告: 時刻の行に全角の「５」があり、区切りとして読み飛ばされます（端末には 08:01 "
         "として送られます）: "
         "数字と「:」は半角で書いてください"},
        {{.code = Code::TimeWithoutColon, .path = "A.TBL", .line = 3, .departures = eightOhEight},
         "A.TBL:3: 警告: 「:」のない時刻の行で、同じ数字が時と分の両方に読まれます（端末には 08:08 "
         "として送られます）" +
             how},
        {{.code = Code::HourTooManyDigits,
          .path = "A.TBL",
          .line = 3,
          .value = 510,
          .departures = {{30605, ""}, {30610, ""}}},
         "A.TBL:3: 警告: 「:」のない行の頭の数字がすべて時として読まれ、510時になります（端末には "
         "510:05、510:10 "
         "として送られます）: 「5:10」のように時と分を半角の「:」で区切ってください"},
        {{.code = Code::TimeLineIgnored, .path = "A.TBL", .line = 3},
         "A.TBL:3: 警告: 「:」が4文字目より後にあるので時刻の行として読まれず、端末には何も送られません: "
         "「6:05 15」のように時は2桁までで書き、すぐ後に「:」を置いてください"},
        {{.code = Code::SeparatorMark, .path = "A.TBL", .line = 3, .text = ",", .departures = {{510, ","}}},
         "A.TBL:3: 警告: 分の間の「,」は区切りではなく印として読まれます（端末には 08:30（印「,」） "
         "として送られます）: "
         "分と分の間は空白で区切ってください"},
        {{.code = Code::UnknownLetterMark,
          .path = "A.TBL",
          .line = 3,
          .text = "x",
          .departures = {{495, "x"}}},
         "A.TBL:3: 警告: 印「x」を説明する行（「x:説明」）がこのファイルにありません（端末には "
         "08:15（印「x」） "
         "として送られます）: 説明の行を加えるか、印を確かめてください"},
        {{.code = Code::ManyMarks, .path = "A.TBL", .line = 3, .text = "ABC", .departures = {{525, "ABC"}}},
         "A.TBL:3: 警告: 一つの発車時刻に印が3つ以上あります（「ABC」、端末には 08:45（印「ABC」） "
         "として送られます）: "
         "印は分の前に1つか2つ書いてください"},
        {{.code = Code::RepeatedDeparture, .path = "A.TBL", .line = 5, .value = 3, .departures = {{495, ""}}},
         "A.TBL:5: 警告: 同じ曜日の3行目と同じ発車時刻です（08:15）: "
         "端末には二度送られます。写し間違いでなければ一つにしてください"},
        {{.code = Code::RepeatedDeparture, .path = "A.TBL", .line = 5, .value = 5, .departures = {{495, ""}}},
         "A.TBL:5: 警告: この行に同じ発車時刻が二度あります（08:15）: "
         "端末には二度送られます。写し間違いでなければ一つにしてください"},
        {{.code = Code::UnknownDayMarker, .path = "A.TBL", .line = 3, .text = "[FRl]"},
         "A.TBL:3: 警告: 「[FRl]」は曜日として読まれず、このブロックはどの曜日にも入りません" + days},
        {{.code = Code::UnknownDayMarker, .path = "A.TBL", .line = 3, .text = "[FRl]", .value = 0x1E},
         "A.TBL:3: 警告: 「[FRl]」は曜日として読まれず、その曜日はこのブロックに入りません" + days},
        {{.code = Code::DayMarkerCase, .path = "A.TBL", .line = 3, .text = "[mon]"},
         "A.TBL:3: 警告: "
         "「[mon]」は大文字と小文字が違うので曜日として読まれず、このブロックはどの曜日にも入りません: "
         "曜日は「[MON]」のように半角大文字で書いてください"},
        {{.code = Code::LetterColonMisplaced, .path = "A.TBL", .line = 3},
         "A.TBL:3: 警告: 印の説明の行としては読まれず、端末には何も送られません: "
         "「A:快速」のように半角英字1文字のすぐ後に半角の「:」を書いてください"},
        {{.code = Code::DollarWithoutItems, .path = "A.TBL", .line = 3},
         "A.TBL:3: 警告: $行に値が一つもなく、端末には名前だけが送られます: "
         "「$ST1:A10 = 5」のように「:」の後に値を書いてください"},
        {{.code = Code::TitleTooLong, .path = "A.TBL", .line = 3, .text = "\x89\xba", .value = 19},
         "A.TBL:3: 警告: 題名が18バイトを超えています（19バイト）: 端末には「下」だけが送られます。"
         "題名は全角9文字（半角18文字）までにしてください"},
        {{.code = Code::LetterTextTooLong, .path = "A.TBL", .line = 3, .text = "Express", .value = 21},
         "A.TBL:3: 警告: 印の説明が20バイトを超えています（21バイト）: 端末には「Express」だけが送られます。"
         "説明は全角10文字（半角20文字）までにしてください"},
    };
    // EXPECT_EQ keeps going after a mismatch and prints both strings, so every wrong message shows
    // in one run.
    for (const auto& [warning, text] : cases) {
        // The text field holds CP932 bytes and appears in the message as UTF-8. For TitleTooLong
        // and LetterTextTooLong, value is the full length shown against the 18- and 20-byte
        // limits, and text is the part the device gets.
        EXPECT_EQ(describe(warning), text);
    }
}

}  // namespace
}  // namespace tavenmori
