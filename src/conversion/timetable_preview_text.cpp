#include "conversion/timetable_preview_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/cp932.h"
#include "conversion/decoded_record_text.h"

namespace tavenmori {
namespace {

// Japanese day names, in the order of the day mask's bits.
constexpr std::array<std::string_view, kDayMarkers.size()> kDayNames = {"日", "月", "火", "水",
                                                                        "木", "金", "土", "祝"};

std::string dayNames(std::uint8_t mask) {
    if (mask == 0) {
        return "曜日の指定なし";
    }
    std::string names;
    for (std::size_t bit = 0; bit < kDayNames.size(); ++bit) {
        if ((mask >> bit) & 1) {
            names += names.empty() ? "" : " ";
            names += kDayNames[bit];
        }
    }
    return names;
}

// Two digits for every hour, as for every minute, so that the hours line up in any typeface.
std::string hourLabel(int hour) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d時 ", hour);
    return text;
}

bool isWarned(std::span<const ReadWarning> warnings, std::size_t block, const Departure& departure) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const ReadWarning& warning) {
        return warning.block == block && std::find(warning.departures.begin(), warning.departures.end(),
                                                   departure) != warning.departures.end();
    });
}

// Warnings about a block's day header or title.
bool isHeadingWarned(std::span<const ReadWarning> warnings, std::size_t block) {
    return std::any_of(warnings.begin(), warnings.end(), [block](const ReadWarning& warning) {
        return warning.block == block && (warning.code == ReadWarningCode::TitleTooLong ||
                                          warning.code == ReadWarningCode::UnknownDayMarker ||
                                          warning.code == ReadWarningCode::DayMarkerCase);
    });
}

std::string minuteText(const Departure& departure, bool warned) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", departure.time % kMinutesPerHour);
    return (warned ? std::string(kWarnedMark) : std::string()) + cp932ToUtf8(departure.marks) + text;
}

// Departures are stored in time order, so each hour's departures are next to each other.
void appendTimetable(const DecodedBlock& block, std::size_t blockIndex, std::span<const ReadWarning> warnings,
                     std::vector<std::string>& lines) {
    int hour = -1;
    for (const Departure& departure : block.departures) {
        const int departureHour = departure.time / kMinutesPerHour;
        const std::string minute = minuteText(departure, isWarned(warnings, blockIndex, departure));
        if (departureHour != hour) {
            hour = departureHour;
            lines.push_back("  " + hourLabel(hour) + minute);
        } else {
            lines.back() += " " + minute;
        }
    }
    if (block.departures.empty()) {
        lines.emplace_back("  (発車なし)");
    }
}

}  // namespace

std::vector<std::string> previewLines(const DecodedFile& file, std::span<const ReadWarning> warnings) {
    std::vector<std::string> lines;
    // Block 0 first, as the file writes the blocks; the image holds them the other way round.
    std::size_t index = 0;
    for (auto block = file.blocks.rbegin(); block != file.blocks.rend(); ++block, ++index) {
        const std::string title = titleText(*block);
        const std::string mark = isHeadingWarned(warnings, index) ? std::string(kWarnedMark) : std::string();
        lines.push_back(mark + "【" + dayNames(block->dayMask) + "】 " +
                        (title.empty() ? "(題名なし)" : title));
        appendTimetable(*block, index, warnings, lines);
    }
    for (const LetterRecord& record : file.letters) {
        lines.push_back("記号 " + letterText(record));
    }
    for (const DollarRecord& record : file.dollars) {
        lines.push_back(dollarText(record));
    }
    return lines;
}

}  // namespace tavenmori
