/*
 * Reads one time line of a timetable into departures. The hour comes before the colon. After it,
 * each minute may be preceded by mark characters. readDepartures takes the hour from
 * readLeadingHour and turns each hour and minute into service minutes through toServiceMinutes. It
 * stops at the first problem it meets.
 */
#include "conversion/timetable_time_line.h"

#include <algorithm>
#include <string>

namespace tavenmori {

namespace {

constexpr long long kMaxHourRead = kSaturatedNumber;

std::size_t lastDigitPosition(const TimetableLine& line) {
    // Positions run from 1 to length(), so 0 means the line holds no digit.
    for (std::size_t pos = line.length(); pos >= 1; --pos) {
        if (isDigit(line.code(pos))) {
            return pos;
        }
    }
    return 0;
}

// The time without a bound: hours 0 and 1 count as 24 and 25.
long long serviceMinutes(long long hour, int minute) {
    // Hour 1 with minute 5 gives (1 + 24) * 60 + 5 = 1505, which sorts after hour 23's 1380 to
    // 1439.
    const long long serviceHour = hour > 1 ? hour : hour + 24;
    return serviceHour * kMinutesPerHour + minute;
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
    const long long time = serviceMinutes(hour, minute);
    if (time > kMaxServiceMinutes) {
        return std::nullopt;
    }
    return static_cast<ServiceMinutes>(time);
}

std::optional<TimetableError> readDepartures(const TimetableLine& line, std::vector<Departure>& departures) {
    const long long hour = readLeadingHour(line);
    const std::size_t lastDigit = lastDigitPosition(line);
    // Departures are read from just after the colon.
    std::size_t pos = line.find(':') + 1;
    while (skipBlanks(line, pos)) {
        // Non-blank text after the last digit cannot end in a minute, like the trailing "a" in
        // "6:05 a".
        if (pos > lastDigit) {
            return TimetableError{.code = TimetableErrorCode::NoMinute};
        }
        Departure& departure = departures.emplace_back();
        // Every character before the minute's digits is a mark. The loop ends because a digit lies
        // at or after pos.
        while (!digitAt(line, pos)) {
            const CharacterCode c = line.code(pos);
            // A negative code is a double-byte character, which cannot be a mark.
            if (c < 0) {
                return TimetableError{.code = TimetableErrorCode::DoubleByteMark,
                                      .value = static_cast<std::uint16_t>(c)};
            }
            departure.marks.push_back(static_cast<char>(c));
            ++pos;
        }
        const std::size_t minuteStart = pos;
        const int minute = readDigits(line, pos);
        if (minute > kMaxMinute) {
            return TimetableError{.code = TimetableErrorCode::MinuteAboveLimit,
                                  .value = minute,
                                  .digits = digitRunText(line, minuteStart, pos)};
        }
        // "6:05 15 a28" gives 365, 375 and 388, the last with marks "a".
        const std::optional<ServiceMinutes> time = toServiceMinutes(hour, minute);
        if (!time) {
            return TimetableError{.code = TimetableErrorCode::TimeTooLarge,
                                  .value = serviceMinutes(hour, minute)};
        }
        departure.time = *time;
    }
    return std::nullopt;
}

}  // namespace tavenmori
