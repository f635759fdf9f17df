#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/result.h"
#include "gtfs/feed.h"
#include "gtfs/gtfs_error.h"

namespace tavenmori::gtfs {

enum class Grouping { ByStop, ByRoute };
enum class HolidayCalendar { Japan, None };
enum class DayType { Weekday, Saturday, SundayOrHoliday };

inline constexpr int kDefaultWindowDays = 28;  // today and the 27 days after it
inline constexpr int kMaxWindowDays = 731;

struct ImportOptions {
    std::vector<std::string> stops{};  // stop or station ids; none: every stop that has departures
    Grouping grouping = Grouping::ByStop;
    std::chrono::sys_days from{};
    std::chrono::sys_days to{};
    HolidayCalendar holidays = HolidayCalendar::Japan;
};

// One timetable file to write: its safe file name and its bytes (Shift_JIS, CR LF).
struct TimetableFile {
    std::string name;
    std::string bytes;
    std::string stopId{};
    std::string title{};  // UTF-8, for lists
};

enum class ImportNoteCode {
    DifferingDates,          // file, dayType, dates: dates of the type with another timetable
    NoDateOfType,            // file, dayType: the window has no such date, so no block for it
    ReplacedCharacters,      // file, characters
    InexactFrequencies,      // count: trips of frequencies.txt with exact_times 0, left out
    StopsWithoutDepartures,  // count: stops left out of an import of all stops
};

struct ImportNote {
    ImportNoteCode code = ImportNoteCode::DifferingDates;
    std::string file{};
    DayType dayType = DayType::Weekday;
    std::vector<std::chrono::sys_days> dates{};
    std::vector<std::string> characters{};
    long long count = 0;
};

struct ImportOutcome {
    std::vector<TimetableFile> files;
    std::vector<ImportNote> notes;
};

// The timetable files of the stops asked for. Each one reads back through TimetableReader without error
// and fits the device's image on its own.
Result<ImportOutcome, GtfsError> makeTimetables(const Feed& feed, const ImportOptions& options);

// The note in Japanese, UTF-8.
std::string describe(const ImportNote& note);

struct StopSummary {
    int stop = 0;        // index into Feed::stops
    int departures = 0;  // of all services, at the stop or (for a station) its platforms
};

// Stops and stations whose id, code, name or yomigana holds `text` (every stop for ""), in feed order.
std::vector<StopSummary> findStops(const Feed& feed, std::string_view text);

// Today's date on this machine's clock and zone.
std::chrono::sys_days localToday();

}  // namespace tavenmori::gtfs
