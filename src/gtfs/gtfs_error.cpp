/*
 * Builds the Japanese message for a GtfsError. reason picks a sentence by code and fills in only
 * the fields that code carries: detail, value or systemError. describe puts the file and, when
 * known, the line in front of it.
 */
#include "gtfs/gtfs_error.h"

#include "common/grouped_count.h"
#include "conversion/timetable_image_layout.h"
#include "system/error_text.h"

namespace tavenmori::gtfs {
namespace {

std::string reason(const GtfsError& error) {
    const std::string& detail = error.detail;
    // The value is formatted up front, although only TooManyLabels puts it into its message.
    const std::string value = std::to_string(error.value);
    switch (error.code) {
        case GtfsErrorCode::CannotOpenFeed:
            return "フィードを開けません: " + system::errorText(error.systemError);
        case GtfsErrorCode::NotAFeed:
            return "フォルダでもZIPファイルでもないため、フィードとして読めません。";
        case GtfsErrorCode::BrokenArchive:
            return "ZIPファイルを読めません: " + detail;
        case GtfsErrorCode::FeedFileTooLarge:
            return "ファイルが大きすぎます。";
        case GtfsErrorCode::CannotReadFile:
            return "ファイルを読めません: " + system::errorText(error.systemError);
        case GtfsErrorCode::MissingFile:
            return "フィードにこのファイルがありません。";
        case GtfsErrorCode::MissingColumn:
            return "必須の列「" + detail + "」がありません。";
        case GtfsErrorCode::MalformedCsv:
            return "CSVとして読めません（引用符の閉じ忘れなど）。";
        case GtfsErrorCode::MalformedUtf8:
            return "UTF-8として正しくない文字があります。";
        case GtfsErrorCode::BadTime:
            return "「" + detail + "」は時刻（H:MM:SS、99時まで）ではありません。";
        case GtfsErrorCode::BadDate:
            return "「" + detail + "」は日付（YYYYMMDD）ではありません。";
        case GtfsErrorCode::BadNumber:
            return "「" + detail + "」は正しい数値ではありません。";
        case GtfsErrorCode::UnknownReference:
            return "「" + detail + "」はフィードのどこにも定義されていません。";
        case GtfsErrorCode::UnknownStop:
            return "停留所「" + detail + "」はフィードにありません（--list-stops で探せます）。";
        case GtfsErrorCode::BadWindow:
            return "期間 " + detail + " が正しくありません（開始日は終了日以前、長さは731日まで）。";
        case GtfsErrorCode::NoDepartures:
            // An empty detail means that no stop of the feed has a departure in the window, so no
            // stop name is given.
            if (detail.empty()) {
                return "期間内に発車のある停留所がありません。";
            }
            return "停留所「" + detail + "」には期間内の発車がありません。";
        case GtfsErrorCode::TooManyLabels:
            return "停留所「" + detail + "」の行き先・種別が" + value +
                   "種類あり、52種類を超えます。--by route で系統ごとに分けてください。";
        case GtfsErrorCode::TimetableTooLarge:
            // The value is the timetable's size on the device in bytes, shown with groupedCount
            // next to kImageCapacity so the two sizes can be compared.
            return "停留所「" + detail + "」の時刻表は機器上で" +
                   groupedCount(static_cast<std::size_t>(error.value)) + "バイトになり、" +
                   groupedCount(kImageCapacity) + "バイトを超えます。--by route で系統ごとに分けてください。";
        case GtfsErrorCode::FileExists:
            return "ファイルがすでにあります（上書きするには --force）。";
        case GtfsErrorCode::CannotWrite:
            return "ファイルを書き込めません: " + system::errorText(error.systemError);
    }
    // Reached only for a value outside the named codes, and gives an empty reason.
    return {};
}

}  // namespace

std::string describe(const GtfsError& error) {
    if (error.file.empty()) {
        return reason(error);
    }
    if (error.line > 0) {
        return error.file + ":" + std::to_string(error.line) + ": " + reason(error);
    }
    return error.file + ": " + reason(error);
}

}  // namespace tavenmori::gtfs
