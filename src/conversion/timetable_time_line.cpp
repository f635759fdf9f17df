#include "conversion/timetable_time_line.h"

#include <algorithm>
#include <string>

namespace tavenmori {

namespace {

constexpr long long kMaxHourRead = kSaturatedNumber;

std::size_t lastDigitPosition(const TimetableLine& line) {
    for (std::size_t pos = line.length(); pos >= 1; --pos) {
        if (isDigit(line.code(pos))) {
            return pos;
        }
    }
    return 0;
}

}  // namespace

long long readLeadingHour(const TimetableLine& line) {
    long long hour = 0;
    for (std::size_t pos = 1; pos <= line.length(); ++pos) {
        const CharacterCode c = line.code(pos);
        if (isDigit(c)) {
            hour = std::min(hour * 10 + (c - '0'), kMaxHourRead);
        } else if (c != ' ' && c != '\t') {
            break;
        }
    }
    return hour;
}

std::optional<ServiceMinutes> toServiceMinutes(long long hour, int minute) {
    const long long serviceHour = hour > 1 ? hour : hour + 24;
    const long long time = serviceHour * 60 + minute;
    if (time > kMaxServiceMinutes) {
        return std::nullopt;
    }
    return static_cast<ServiceMinutes>(time);
}

std::optional<LineError> readDepartures(const TimetableLine& line, std::vector<Departure>& departures) {
    const long long hour = readLeadingHour(line);
    const std::size_t lastDigit = lastDigitPosition(line);
    std::size_t pos = line.find(':') + 1;
    while (skipBlanks(line, pos)) {
        if (pos > lastDigit) {
            return LineError{"分の数字がありません: 印（「a」など）の後には分を書いてください"};
        }
        Departure& departure = departures.emplace_back();
        while (!digitAt(line, pos)) {
            const CharacterCode c = line.code(pos);
            if (c < 0) {
                return LineError{"時刻の印に全角文字は使えません: 印には半角文字を使ってください"};
            }
            if (c == 0) {
                return LineError{"時刻の印にNUL文字（0x00）があります: 取り除いてください"};
            }
            departure.marks.push_back(static_cast<std::uint8_t>(c));
            ++pos;
        }
        const std::size_t minuteStart = pos;
        const int minute = readDigits(line, pos);
        if (minute > kMaxMinute) {
            return LineError{"分が59を超えています（" + digitRunText(line, minuteStart, pos) +
                             "）: 分は0から59で書いてください"};
        }
        const std::optional<ServiceMinutes> time = toServiceMinutes(hour, minute);
        if (!time) {
            return LineError{
                "時刻が大きすぎます: 「6:05」のように時と分を「:」で区切ってください"
                "（「:」のない行では先頭の数字がすべて時として読まれます）"};
        }
        departure.time = *time;
    }
    return std::nullopt;
}

}  // namespace tavenmori
