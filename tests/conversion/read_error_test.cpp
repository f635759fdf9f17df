/*
 * Checks that describe turns each ReadError, and a ReadWarning, into the message the user reads.
 * The error table runs as a parameterized suite with one test per entry, so every code is checked
 * on its own. Errors from building the timetable image are brought to the same form by
 * asReadError, together with the file's path. For a system error, the expected text holds the
 * system's description of the errno, except ENOENT, which gets its own wording.
 */
#include "conversion/read_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "conversion/timetable_fixtures.h"
#include "conversion/timetable_image.h"

namespace tavenmori {
namespace {

// Every problem as the user reads it: "path:line: reason", or "path: reason" for a whole file.
struct TextCase {
    // Each case sets only the fields its code uses; the rest are left to their defaults.
    ReadError error;
    std::string text;
};

// The second MinuteAboveLimit case leaves value unset and passes digits already cut with an
// ellipsis, and the message shows those digits as given; TimeTooLarge and DoubleByteMark set a
// value that their messages never show.
std::vector<TextCase> textCases() {
    using enum ReadErrorCode;
    // The BuildError cases read the second number as a zero-based file index, so 6 is reported as
    // the 7th file, next to the 20002 bytes that pass the 20001 limit; with an empty path the
    // message begins at the colon.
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
         "A.TBL: ファイルが大きすぎます（上限は8388608バイト）: 時刻表を書いたファイルを選んでください"},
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
         "A.TBL:100: 一つの曜日の発車時刻が多すぎます（3002バイト、上限は3001バイト）: 時刻か印を減らすか、"
         "曜日の見出しで分けてください"},
        {{.code = TooManyLetters, .path = "A.TBL", .line = 54},
         "A.TBL:54: 「A:」のような文字の行が多すぎます（54個目）: 一つのファイルに53個までです"},
        {{.code = TooManyDollars, .path = "A.TBL", .line = 22},
         "A.TBL:22: 「$」の行が多すぎます（22個目）: 一つのファイルに21個までです"},
        {{.code = DollarValueTooLarge, .path = "A.TBL", .line = 1, .value = 32768, .digits = "32768"},
         "A.TBL:1: $行の値が大きすぎます（32768）: 値は0から32767までにしてください"},
        {asReadError(BuildError{BuildErrorCode::NoFiles}, ""),
         ": 送る時刻表がありません: ファイルを一つ以上選んでください"},
        {asReadError(BuildError{BuildErrorCode::NoDayBlocks, 1}, "B.TBL"),
         "B.TBL: 時刻表に曜日のブロックがありません"},
        {asReadError(BuildError{BuildErrorCode::ImageTooLarge, 6, 20002}, "G.TBL"),
         "G.TBL: 時刻表が大きすぎます: "
         "7番目のファイルまでで20002バイトになり、一度に送れる20001バイトを超えます。"
         "ファイルを減らしてください"},
    };
}

// gtest finds this overload by argument-dependent lookup and prints a failing parameter as its
// expected message rather than as raw bytes.
void PrintTo(const TextCase& textCase, std::ostream* out) {
    *out << textCase.text;
}

class ReadErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadErrorText, TellsTheUserWhatToFix) {
    EXPECT_EQ(describe(GetParam().error), GetParam().text);
}

// textCases is called once when the suite is registered, and each entry becomes a test named by
// its index under EveryCode.
INSTANTIATE_TEST_SUITE_P(EveryCode, ReadErrorText, ::testing::ValuesIn(textCases()));

TEST(ReadWarningText, TellsTheUserWhatToLookAt) {
    // Warnings have a describe overload of their own; a whole-file warning names no line, and 警告
    // follows the path.
    EXPECT_EQ(describe(ReadWarning{.code = ReadWarningCode::NoDepartures, .path = "/t/A.TBL"}),
              "/t/A.TBL: 警告: 発車時刻が一つもありません: "
              "時刻のない時刻表になります。ファイルの中身を確かめてください");
}

}  // namespace
}  // namespace tavenmori
