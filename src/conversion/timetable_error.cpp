/*
 * Turns timetable errors and read warnings into Japanese messages in UTF-8 that say what is wrong
 * and what to change, and prefixes them with the file's path and line. Each reasonText switches on
 * the code and builds its sentence from the values that code uses, converting CP932 text from the
 * file through cp932ToUtf8. Warnings about departures list them as the device will show them,
 * through departureText and departuresText. describe adds the place and leaves out the line number
 * when the line is 0.
 */
#include "conversion/timetable_error.h"

#include <cerrno>
#include <cstdio>

#include "common/grouped_count.h"
#include "conversion/cp932.h"
#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_records.h"
#include "system/error_text.h"

namespace tavenmori {

namespace {

std::string number(long long value) {
    return std::to_string(value);
}

// Text taken from the file is CP932, so it is converted before it goes between the Japanese
// brackets.
std::string quoted(std::string_view cp932) {
    return "「" + cp932ToUtf8(cp932) + "」";
}

// A departure as the device shows it: the service hour (24 and 25 after midnight), the minute, its marks.
std::string departureText(const Departure& departure) {
    // Service minutes run past 24 hours after midnight: 1505 minutes gives 1505 / 60 = 25 and 1505
    // % 60 = 5, so "25:05".
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d", departure.time / kMinutesPerHour,
                  departure.time % kMinutesPerHour);
    // Marks follow the time in brackets, after 印; a departure without marks shows the time alone.
    return departure.marks.empty() ? time : std::string(time) + "（印" + quoted(departure.marks) + "）";
}

std::string departuresText(const std::vector<Departure>& departures) {
    // At most kShown departures are listed. With six, four are shown and the text ends with "
    // ほか2個", counting the rest.
    constexpr std::size_t kShown = 4;
    if (departures.empty()) {
        // An empty list gets its own wording instead of an empty string.
        return "発車時刻なし";
    }
    std::string text;
    for (std::size_t index = 0; index < departures.size() && index < kShown; ++index) {
        text += (index == 0 ? "" : "、") + departureText(departures[index]);
    }
    if (departures.size() > kShown) {
        text += " ほか" + number(static_cast<long long>(departures.size() - kShown)) + "個";
    }
    return text;
}

std::string sentAs(const ReadWarning& warning) {
    return "端末には " + departuresText(warning.departures) + " として送られます";
}

}  // namespace

std::string reasonText(const TimetableError& error) {
    switch (error.code) {
        case TimetableErrorCode::CannotOpen:
            // A missing file gets advice about where it may have gone instead of the system's
            // text.
            if (error.systemError == ENOENT) {
                return "ファイルが見つかりません: 消されたか、名前が変わったか、別の場所へ移されたようです";
            }
            return "ファイルを開けません（" + system::errorText(error.systemError) + "）";
        case TimetableErrorCode::CannotRead:
            return "ファイルを読めません（" + system::errorText(error.systemError) + "）";
        case TimetableErrorCode::NotRegularFile:
            return "通常のファイルではありません: 時刻表を書いたファイルを選んでください";
        case TimetableErrorCode::FileTooLarge:
            return "ファイルが大きすぎます（上限は" + groupedCount(kMaxTimetableFileBytes) +
                   "バイト）: 時刻表を書いたファイルを選んでください";
        case TimetableErrorCode::OutOfMemory:
            return "メモリが足りません: ほかのプログラムを閉じてからやり直してください";
        case TimetableErrorCode::BeyondSizeLimit:
            return "このプログラムが扱える大きさを超える内容があります: "
                   "時刻表を書いたファイルを選んでください";
        case TimetableErrorCode::EmptyFile:
            return "ファイルが空です: 時刻表を書いたファイルを選んでください";
        case TimetableErrorCode::NotText:
            return "テキストファイルではありません（NUL文字（0x00）があります）: "
                   "時刻表を書いたテキストファイルを選んでください";
        case TimetableErrorCode::MalformedUtf8:
            return "UTF-8として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください";
        case TimetableErrorCode::MalformedUtf16:
            return "UTF-16として読めないバイトがあります: ファイルをUTF-8かShift_JISで保存し直してください";
        case TimetableErrorCode::NotInShiftJis:
            return "Shift_JIS（CP932）で表せない文字があります: 絵文字などは使わず、"
                   "Shift_JISにある文字に置き換えてください";
        case TimetableErrorCode::NoMinute:
            return "分の数字がありません: 印（「a」など）の後には分を書いてください";
        case TimetableErrorCode::MinuteAboveLimit:
            return "分が" + number(kMaxMinute) + "を超えています（" + error.digits + "）: 分は0から" +
                   number(kMaxMinute) + "で書いてください";
        case TimetableErrorCode::TimeTooLarge:
            return "時刻が大きすぎます: 「6:05」のように時と分を「:」で区切ってください"
                   "（「:」のない行では先頭の数字がすべて時として読まれます）";
        case TimetableErrorCode::DoubleByteMark:
            return "時刻の印に全角文字は使えません: 印には半角文字を使ってください";
        case TimetableErrorCode::TooManyDayHeaders:
            // The count given is the header that overflowed, one past the limit.
            return "曜日の見出しが多すぎます（" + number(kMaxDayHeaders + 1) + "個目）: 一つのファイルに" +
                   number(kMaxDayHeaders) + "個までです";
        case TimetableErrorCode::BlockTooLarge:
            return "一つの曜日の発車時刻が多すぎます（" +
                   groupedCount(static_cast<std::size_t>(error.value)) + "バイト、上限は" +
                   groupedCount(kMaxBlockPackedBytes) +
                   "バイト）: 時刻か印を減らすか、曜日の見出しで分けてください";
        case TimetableErrorCode::TooManyLetters:
            return "「A:」のような文字の行が多すぎます（" + number(kMaxLetterRecords + 1) +
                   "個目）: 一つのファイルに" + number(kMaxLetterRecords) + "個までです";
        case TimetableErrorCode::TooManyDollars:
            return "「$」の行が多すぎます（" + number(kMaxDollarRecords + 1) + "個目）: 一つのファイルに" +
                   number(kMaxDollarRecords) + "個までです";
        case TimetableErrorCode::DollarValueTooLarge:
            return "$行の値が大きすぎます（" + error.digits + "）: 値は0から" + number(kMaxDollarValue) +
                   "までにしてください";
        case TimetableErrorCode::NoTimetables:
            return "送る時刻表がありません: ファイルを一つ以上選んでください";
        case TimetableErrorCode::NoDayBlocks:
            return "時刻表に曜日のブロックがありません";
        case TimetableErrorCode::ChangedWhileRead:
            return "読んでいる間にファイルが変わりました";
        case TimetableErrorCode::ImageTooLarge:
            // Reports the image size the list reached, counted up to file number fileCount,
            // against what one transfer can hold.
            return "時刻表が大きすぎます: " + number(error.fileCount) + "番目のファイルまでで" +
                   groupedCount(static_cast<std::size_t>(error.value)) + "バイトになり、一度に送れる" +
                   groupedCount(kImageCapacity) + "バイトを超えます。ファイルを減らしてください";
    }
    // Reached only with a code value outside the enum's named values.
    return "時刻表を読めません";
}

std::string describe(const TimetableError& error) {
    if (error.line == 0) {
        return error.path + ": " + reasonText(error);
    }
    return error.path + ":" + std::to_string(error.line) + ": " + reasonText(error);
}

std::string reasonText(const ReadWarning& warning) {
    switch (warning.code) {
        case ReadWarningCode::NoDepartures:
            return "発車時刻が一つもありません: 時刻のない時刻表になります。ファイルの中身を確かめてください";
        case ReadWarningCode::FullWidthLineStart:
            return "行が全角の" + quoted(warning.text) +
                   "で始まるので、この行は読まれず、端末には何も送られません: 行の頭の「#」「$」「[」、数字と"
                   "「:」は半角で書き、行の頭の全角空白は消してください";
        case ReadWarningCode::FullWidthInTimeLine:
            return "時刻の行に全角の" + quoted(warning.text) + "があり、区切りとして読み飛ばされます（" +
                   sentAs(warning) + "）: 数字と「:」は半角で書いてください";
        case ReadWarningCode::TimeWithoutColon:
            return "「:」のない時刻の行で、同じ数字が時と分の両方に読まれます（" + sentAs(warning) +
                   "）: 「8:15」のように時と分を半角の「:」で区切ってください";
        case ReadWarningCode::HourTooManyDigits:
            return "「:」のない行の頭の数字がすべて時として読まれ、" + number(warning.value) +
                   "時になります（" + sentAs(warning) +
                   "）: 「5:10」のように時と分を半角の「:」で区切ってください";
        case ReadWarningCode::TimeLineIgnored:
            return "「:」が4文字目より後にあるので時刻の行として読まれず、端末には何も送られません: "
                   "「6:05 15」のように時は2桁までで書き、すぐ後に「:」を置いてください";
        case ReadWarningCode::SeparatorMark:
            return "分の間の" + quoted(warning.text) + "は区切りではなく印として読まれます（" +
                   sentAs(warning) + "）: 分と分の間は空白で区切ってください";
        case ReadWarningCode::UnknownLetterMark:
            // The suggested line uses the first unexplained letter, in the case the mark was
            // written in.
            return "印" + quoted(warning.text) + "を説明する行（「" + cp932ToUtf8(warning.text.substr(0, 1)) +
                   ":説明」）がこのファイルにありません（" + sentAs(warning) +
                   "）: 説明の行を加えるか、印を確かめてください";
        case ReadWarningCode::ManyMarks:
            return "一つの発車時刻に印が3つ以上あります（" + quoted(warning.text) + "、" + sentAs(warning) +
                   "）: 印は分の前に1つか2つ書いてください";
        case ReadWarningCode::RepeatedDeparture:
            // A value equal to the warning's own line means the repeat was found earlier on that
            // same line.
            return (warning.value == warning.line
                        ? std::string("この行に同じ発車時刻が二度あります")
                        : "同じ曜日の" + number(warning.value) + "行目と同じ発車時刻です") +
                   "（" + departuresText(warning.departures) +
                   "）: 端末には二度送られます。写し間違いでなければ一つにしてください";
        case ReadWarningCode::UnknownDayMarker:
            // A day mask of 0 means the block belongs to no day at all; otherwise only the
            // misnamed day is left out of it.
            return (warning.value == 0
                        ? quoted(warning.text) + "は曜日として読まれず、このブロックはどの曜日にも入りません"
                        : quoted(warning.text) + "は曜日として読まれず、その曜日はこのブロックに入りません") +
                   std::string(
                       ": 曜日は [SUN] [MON] [TUE] [WED] [THU] [FRI] [SAT] [HOL] のどれかを半角大文字で書いて"
                       "ください");
        case ReadWarningCode::DayMarkerCase:
            return quoted(warning.text) + "は大文字と小文字が違うので曜日として読まれず、" +
                   (warning.value == 0 ? "このブロックはどの曜日にも入りません"
                                       : "その曜日はこのブロックに入りません") +
                   ": 曜日は「[MON]」のように半角大文字で書いてください";
        case ReadWarningCode::LetterColonMisplaced:
            return "印の説明の行としては読まれず、端末には何も送られません: 「A:快速」のように半角英字1文字の"
                   "すぐ後に半角の「:」を書いてください";
        case ReadWarningCode::DollarWithoutItems:
            return "$行に値が一つもなく、端末には名前だけが送られます: 「$ST1:A10 = "
                   "5」のように「:」の後に値を"
                   "書いてください";
        case ReadWarningCode::TitleTooLong:
            // A full-width CP932 character takes two bytes, so the limit in full-width characters
            // is half the byte limit.
            return "題名が" + number(kTitleBytes) + "バイトを超えています（" + number(warning.value) +
                   "バイト）: 端末には" + quoted(warning.text) + "だけが送られます。題名は全角" +
                   number(kTitleBytes / 2) + "文字（半角" + number(kTitleBytes) + "文字）までにしてください";
        case ReadWarningCode::LetterTextTooLong:
            return "印の説明が" + number(kLetterTextBytes) + "バイトを超えています（" +
                   number(warning.value) + "バイト）: 端末には" + quoted(warning.text) +
                   "だけが送られます。説明は全角" + number(kLetterTextBytes / 2) + "文字（半角" +
                   number(kLetterTextBytes) + "文字）までにしてください";
    }
    // Reached only with a code value outside the enum's named values.
    return "時刻表を確かめてください";
}

std::string describe(const ReadWarning& warning) {
    const std::string place = warning.line == 0 ? warning.path : warning.path + ":" + number(warning.line);
    return place + ": 警告: " + reasonText(warning);
}

}  // namespace tavenmori
