/*
 * Turns read errors and warnings into Japanese messages for the user. reasonText picks the message
 * by code and fills in the error's own values or the limits from the layout and record headers.
 * describe puts the path in front of it, and the line too when one is known. A code outside the
 * listed cases falls through to a generic message after each switch.
 */
#include "conversion/read_error.h"

#include <cerrno>

#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_records.h"
#include "system/error_text.h"

namespace tavenmori {

namespace {

std::string number(long long value) {
    return std::to_string(value);
}

}  // namespace

std::string reasonText(const ReadError& error) {
    switch (error.code) {
        case ReadErrorCode::CannotOpen:
            // ENOENT gets its own message, saying the file seems deleted, renamed or moved,
            // instead of the system's text.
            if (error.systemError == ENOENT) {
                return "ファイルが見つかりません: 消されたか、名前が変わったか、別の場所へ移されたようです";
            }
            // Any other errno is shown through system::errorText inside the parentheses.
            return "ファイルを開けません（" + system::errorText(error.systemError) + "）";
        case ReadErrorCode::CannotRead:
            return "ファイルを読めません（" + system::errorText(error.systemError) + "）";
        case ReadErrorCode::NotRegularFile:
            return "通常のファイルではありません: 時刻表を書いたファイルを選んでください";
        case ReadErrorCode::FileTooLarge:
            return "ファイルが大きすぎます（上限は" + number(kMaxTimetableFileBytes) +
                   "バイト）: 時刻表を書いたファイルを選んでください";
        case ReadErrorCode::OutOfMemory:
            return "メモリが足りません: ほかのプログラムを閉じてからやり直してください";
        case ReadErrorCode::BeyondSizeLimit:
            return "このプログラムが扱える大きさを超える内容があります: "
                   "時刻表を書いたファイルを選んでください";
        case ReadErrorCode::EmptyFile:
            return "ファイルが空です: 時刻表を書いたファイルを選んでください";
        case ReadErrorCode::NotText:
            return "テキストファイルではありません（NUL文字（0x00）があります）: "
                   "時刻表を書いたテキストファイルを選んでください";
        case ReadErrorCode::MalformedUtf8:
            return "UTF-8として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください";
        case ReadErrorCode::MalformedUtf16:
            return "UTF-16として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください";
        case ReadErrorCode::NotInShiftJis:
            return "Shift_JIS（CP932）で表せない文字があります: 絵文字などは使わず、"
                   "Shift_JISにある文字に置き換えてください";
        case ReadErrorCode::NoMinute:
            return "分の数字がありません: 印（「a」など）の後には分を書いてください";
        case ReadErrorCode::MinuteAboveLimit:
            // digits holds the minute as the file writes it, so the user sees their own text
            // rather than a parsed value.
            return "分が" + number(kMaxMinute) + "を超えています（" + error.digits + "）: 分は0から" +
                   number(kMaxMinute) + "で書いてください";
        case ReadErrorCode::TimeTooLarge:
            return "時刻が大きすぎます: 「6:05」のように時と分を「:」で区切ってください"
                   "（「:」のない行では先頭の数字がすべて時として読まれます）";
        case ReadErrorCode::DoubleByteMark:
            return "時刻の印に全角文字は使えません: 印には半角文字を使ってください";
        case ReadErrorCode::TooManyDayHeaders:
            // The count shown is the one past the limit, the header that could not be taken: with
            // a limit of N, it reads N+1.
            return "曜日の見出しが多すぎます（" + number(kMaxDayHeaders + 1) + "個目）: 一つのファイルに" +
                   number(kMaxDayHeaders) + "個までです";
        case ReadErrorCode::BlockTooLarge:
            return "一つの曜日の発車時刻が多すぎます（" + number(error.value) + "バイト、上限は" +
                   number(kMaxBlockPackedBytes) +
                   "バイト）: 時刻か印を減らすか、曜日の見出しで分けてください";
        case ReadErrorCode::TooManyLetters:
            return "「A:」のような文字の行が多すぎます（" + number(kMaxLetterRecords + 1) +
                   "個目）: 一つのファイルに" + number(kMaxLetterRecords) + "個までです";
        case ReadErrorCode::TooManyDollars:
            return "「$」の行が多すぎます（" + number(kMaxDollarRecords + 1) + "個目）: 一つのファイルに" +
                   number(kMaxDollarRecords) + "個までです";
        case ReadErrorCode::DollarValueTooLarge:
            return "$行の値が大きすぎます（" + error.digits + "）: 値は0から" + number(kMaxDollarValue) +
                   "までにしてください";
        case ReadErrorCode::NoTimetables:
            return "送る時刻表がありません: ファイルを一つ以上選んでください";
        case ReadErrorCode::NoDayBlocks:
            return "時刻表に曜日のブロックがありません";
        case ReadErrorCode::ImageTooLarge:
            // fileCount and value tell how many files, from the start of the list, pushed the
            // image past kImageCapacity and how long the image became.
            return "時刻表が大きすぎます: " + number(error.fileCount) + "番目のファイルまでで" +
                   number(error.value) + "バイトになり、一度に送れる" + number(kImageCapacity) +
                   "バイトを超えます。ファイルを減らしてください";
    }
    // Reached only for a code value outside the enum's named cases.
    return "時刻表を読めません";
}

std::string describe(const ReadError& error) {
    if (error.line == 0) {
        return error.path + ": " + reasonText(error);
    }
    return error.path + ":" + std::to_string(error.line) + ": " + reasonText(error);
}

std::string reasonText(const ReadWarning& warning) {
    switch (warning.code) {
        case ReadWarningCode::NoDepartures:
            return "発車時刻が一つもありません: 時刻のない時刻表になります。ファイルの中身を確かめてください";
    }
    return "時刻表を確かめてください";
}

std::string describe(const ReadWarning& warning) {
    // Unlike describe for errors, no line number is written here, only the path and the 警告
    // (warning) label.
    return warning.path + ": 警告: " + reasonText(warning);
}

}  // namespace tavenmori
