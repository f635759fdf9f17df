#include "conversion/timetable_preview_text.h"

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

std::string minuteText(const Departure& departure) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", departure.time % kMinutesPerHour);
    return cp932ToUtf8(departure.marks) + text;
}

// Departures are stored in time order, so each hour's departures are next to each other.
void appendTimetable(const DecodedBlock& block, std::vector<std::string>& lines) {
    int hour = -1;
    for (const Departure& departure : block.departures) {
        const int departureHour = departure.time / kMinutesPerHour;
        if (departureHour != hour) {
            hour = departureHour;
            lines.push_back("  " + hourLabel(hour) + minuteText(departure));
        } else {
            lines.back() += " " + minuteText(departure);
        }
    }
    if (block.departures.empty()) {
        lines.emplace_back("  (発車なし)");
    }
}

}  // namespace

std::vector<std::string> previewLines(const DecodedFile& file) {
    std::vector<std::string> lines;
    // Block 0 first, as the file writes the blocks; the image holds them the other way round.
    for (auto block = file.blocks.rbegin(); block != file.blocks.rend(); ++block) {
        const std::string title = titleText(*block);
        lines.push_back("【" + dayNames(block->dayMask) + "】 " + (title.empty() ? "(題名なし)" : title));
        appendTimetable(*block, lines);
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
