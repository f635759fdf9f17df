#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "gtfs/feed_source.h"
#include "gtfs/gtfs_error.h"

namespace tavenmori::gtfs {

struct Stop {
    std::string id{};
    std::string code{};
    std::string name{};
    std::string platform{};
    std::string parent{};    // the station's stop_id, or ""
    std::string yomigana{};  // from translations.txt (ja-Hrkt), or ""
    bool station = false;    // location_type 1
};

struct Trip {
    int route = 0;
    int service = 0;
    std::string direction{};  // direction_id as written, or ""
};

// A departure a person can take: not at the trip's last stop, pickup_type not 1, with a time.
struct StopDeparture {
    int stop = 0;
    int trip = 0;
    int minutes = 0;  // since the start of the service day
    int label = 0;    // index into Feed::labels
};

// What a departure is told apart by on a timetable: route and headsign, or GTFS-JP's trip description.
struct Label {
    std::string text;
    char symbol = 0;  // GTFS-JP jp_trip_desc_symbol when it is an ASCII letter, else 0
};

// When a service runs: calendar.txt's week and range, then calendar_dates.txt's exceptions.
struct ServiceDays {
    std::uint8_t weekdays = 0;  // bit 0 Sunday ... bit 6 Saturday, as std::chrono::weekday counts
    std::chrono::sys_days first{};
    std::chrono::sys_days last{};
    std::vector<std::pair<std::chrono::sys_days, bool>> exceptions;  // date, runs; sorted by date

    bool runsOn(std::chrono::sys_days date) const;
};

// Lets a map keyed by std::string be searched with a std::string_view, without making a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

struct Feed {
    std::vector<Stop> stops;
    TextMap<int> stopIndex;
    std::vector<std::string> routeIds;
    std::vector<Trip> trips;
    std::vector<ServiceDays> services;
    std::vector<Label> labels;
    std::vector<StopDeparture> departures;        // sorted by stop, then time
    std::vector<std::size_t> stopFirstDeparture;  // stops.size() + 1 offsets into departures
    int inexactFrequencyTrips = 0;                // frequencies.txt trips with exact_times 0, left out

    std::span<const StopDeparture> departuresAt(int stop) const {
        return std::span(departures)
            .subspan(stopFirstDeparture[static_cast<std::size_t>(stop)],
                     stopFirstDeparture[static_cast<std::size_t>(stop) + 1] -
                         stopFirstDeparture[static_cast<std::size_t>(stop)]);
    }
};

// Reading a feed goes in steps: each of its eight files read, then the departures sorted.
inline constexpr int kFeedLoadSteps = 9;

// Called as each step of reading a feed ends: how many of kFeedLoadSteps are done.
using LoadProgress = std::function<void(int done)>;

Result<Feed, GtfsError> loadFeed(const FeedSource& source, const LoadProgress& progress = {});
Result<Feed, GtfsError> loadFeed(const std::string& path, const LoadProgress& progress = {});

// A GTFS time (H:MM:SS, hours past 24 allowed) in seconds, or -1 when it is not one. Hours above 99
// cannot be written in a timetable and are refused too.
int parseGtfsTime(std::string_view text);

// A GTFS date (YYYYMMDD).
std::optional<std::chrono::sys_days> parseGtfsDate(std::string_view text);

}  // namespace tavenmori::gtfs
