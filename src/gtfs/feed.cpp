/*
 * Loads a GTFS feed into a Feed: stops with their yomigana, routes, service calendars, trips with
 * their labels, and at last each stop's departures in minutes, grouped by stop and ordered by
 * time. Loader reads the files in a fixed order, because each needs what earlier ones built. Trips
 * look up routes and services, frequencies and stop times look up trips, and translations look up
 * stops. State that spans steps, such as route names, trip labels and frequency runs, lives in
 * Loader's members. The first error ends the load and is returned. An allocation failure becomes
 * FeedFileTooLarge.
 */
#include "gtfs/feed.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <stdexcept>

#include "gtfs/csv_table.h"

namespace tavenmori::gtfs {
namespace {

using std::chrono::sys_days;

// Names the file and the absent column, but no line, since the problem is the header's.
Failure<GtfsError> missingColumn(const CsvTable& table, std::string column) {
    return Failure{
        GtfsError{.code = GtfsErrorCode::MissingColumn, .file = table.file(), .detail = std::move(column)}};
}

// The named columns, in order, or the first one missing.
Result<std::vector<int>, GtfsError> requiredColumns(const CsvTable& table,
                                                    std::initializer_list<const char*> names) {
    std::vector<int> columns;
    for (const char* name : names) {
        const int column = table.column(name);
        if (column < 0) {
            return missingColumn(table, name);
        }
        columns.push_back(column);
    }
    return columns;
}

// Only a whole decimal int counts: "12" gives 12 and "-3" gives -3, while "", " 12", "12a" or a
// number beyond int give nothing.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An optional small number, such as pickup_type or exact_times: empty is `absent`.
Result<int, GtfsError> optionalNumber(const CsvTable& table, std::size_t row, int column, int absent) {
    // An absent column also reads as "" here, so a file without the column gets `absent` for every
    // row.
    const std::string_view text = table.field(row, column);
    if (text.empty()) {
        return absent;
    }
    const std::optional<int> value = parseInt(text);
    if (!value) {
        return Failure{table.errorAt(row, GtfsErrorCode::BadNumber, std::string(text))};
    }
    return *value;
}

class Loader {
  public:
    // Keeps references to source and progress, which must outlive the call to load.
    Loader(const FeedSource& source, const LoadProgress& progress) : source_(source), progress_(progress) {}

    Result<Feed, GtfsError> load() {
        // After each step advance reports progress, so eight reads plus the sort report 1 to 9.
        for (auto step : {&Loader::readStops, &Loader::readTranslations, &Loader::readRoutes,
                          &Loader::readCalendar, &Loader::readCalendarDates, &Loader::readTrips,
                          &Loader::readFrequencies, &Loader::readStopTimes}) {
            if (auto problem = (this->*step)()) {
                return Failure{std::move(*problem)};
            }
            advance();
        }
        sortDepartures();
        advance();
        return std::move(feed_);
    }

  private:
    using Step = std::optional<GtfsError>;

    // progress_ is called only when it tests true, with the number of finished steps.
    void advance() {
        ++done_;
        if (progress_) {
            progress_(done_);
        }
    }

    // The table of a file, or nothing when the feed has no such file and it may be missing.
    Result<std::optional<CsvTable>, GtfsError> table(const std::string& name, bool required) {
        // read gives an error, no bytes when the feed lacks the file, or the file's bytes.
        auto bytes = source_.read(name);
        if (!bytes) {
            return Failure{bytes.error()};
        }
        if (!bytes.value()) {
            if (required) {
                return Failure{GtfsError{.code = GtfsErrorCode::MissingFile, .file = name}};
            }
            // An absent optional file is an empty table slot, not an error; each step decides what
            // that means.
            return std::optional<CsvTable>();
        }
        auto parsed = CsvTable::parse(*bytes.value(), name);
        if (!parsed) {
            return Failure{parsed.error()};
        }
        return std::optional<CsvTable>(std::move(parsed.value()));
    }

    Step readStops() {
        auto file = table("stops.txt", true);
        if (!file) {
            return file.error();
        }
        const CsvTable& stops = *file.value();
        const int id = stops.column("stop_id");
        if (id < 0) {
            return missingColumn(stops, "stop_id").error;
        }
        const int code = stops.column("stop_code");
        const int name = stops.column("stop_name");
        const int platform = stops.column("platform_code");
        const int parent = stops.column("parent_station");
        const int type = stops.column("location_type");
        feed_.stops.reserve(stops.rows());
        for (std::size_t row = 0; row < stops.rows(); ++row) {
            // location_type defaults to 0, and only 1 marks a station.
            auto locationType = optionalNumber(stops, row, type, 0);
            if (!locationType) {
                return locationType.error();
            }
            Stop stop{.id = std::string(stops.field(row, id)),
                      .code = std::string(stops.field(row, code)),
                      .name = std::string(stops.field(row, name)),
                      .platform = std::string(stops.field(row, platform)),
                      .parent = std::string(stops.field(row, parent)),
                      .station = locationType.value() == 1};
            // For a repeated stop_id, emplace keeps the first index, while the later stop is still
            // appended to feed_.stops.
            feed_.stopIndex.emplace(stop.id, static_cast<int>(feed_.stops.size()));
            feed_.stops.push_back(std::move(stop));
        }
        return std::nullopt;
    }

    // Yomigana of stop names: GTFS's translations.txt (table_name, field_name, language, translation,
    // record_id or field_value) or GTFS-JP's earlier one (trans_id = the name, lang, translation).
    Step readTranslations() {
        auto file = table("translations.txt", false);
        if (!file) {
            return file.error();
        }
        if (!file.value()) {
            return std::nullopt;
        }
        const CsvTable& translations = *file.value();
        const int tableName = translations.column("table_name");
        const int fieldName = translations.column("field_name");
        // Falls back to GTFS-JP's column names where the GTFS ones are absent.
        const int language = translations.column("language") >= 0 ? translations.column("language")
                                                                  : translations.column("lang");
        const int translation = translations.column("translation");
        const int recordId = translations.column("record_id");
        const int fieldValue = translations.column("field_value") >= 0 ? translations.column("field_value")
                                                                       : translations.column("trans_id");
        TextMap<std::string> byName;
        for (std::size_t row = 0; row < translations.rows(); ++row) {
            // Only ja-Hrkt rows count. In a file with table_name, only rows for stops.stop_name
            // count; without that column, every ja-Hrkt row does.
            if (translations.field(row, language) != "ja-Hrkt" ||
                (tableName >= 0 && (translations.field(row, tableName) != "stops" ||
                                    translations.field(row, fieldName) != "stop_name"))) {
                continue;
            }
            const std::string text(translations.field(row, translation));
            // A record_id that names a stop sets that stop's yomigana directly. Otherwise a
            // field_value (or trans_id) keys the text by stop name for the pass below.
            const auto stop = feed_.stopIndex.find(translations.field(row, recordId));
            if (stop != feed_.stopIndex.end()) {
                feed_.stops[static_cast<std::size_t>(stop->second)].yomigana = text;
            } else if (!translations.field(row, fieldValue).empty()) {
                // For a repeated name, the first row's text is kept.
                byName.emplace(translations.field(row, fieldValue), text);
            }
        }
        for (Stop& stop : feed_.stops) {
            // Yomigana given by record_id win; a name match fills only stops still without one,
            // and it fills every stop with that name.
            if (const auto found = byName.find(stop.name); stop.yomigana.empty() && found != byName.end()) {
                stop.yomigana = found->second;
            }
        }
        return std::nullopt;
    }

    Step readRoutes() {
        auto file = table("routes.txt", true);
        if (!file) {
            return file.error();
        }
        const CsvTable& routes = *file.value();
        const int id = routes.column("route_id");
        if (id < 0) {
            return missingColumn(routes, "route_id").error;
        }
        const int shortName = routes.column("route_short_name");
        const int longName = routes.column("route_long_name");
        for (std::size_t row = 0; row < routes.rows(); ++row) {
            std::string_view name = routes.field(row, shortName);
            // For a repeated route_id the first index is kept, but routeIds and routeNames_ get an
            // entry for every row, and so stay aligned.
            routeIndex_.emplace(routes.field(row, id), static_cast<int>(feed_.routeIds.size()));
            feed_.routeIds.emplace_back(routes.field(row, id));
            // The short name, or the long name when the short one is empty, is what trip labels
            // begin with.
            routeNames_.emplace_back(name.empty() ? routes.field(row, longName) : name);
        }
        return std::nullopt;
    }

    // Gives each service_id an index the first time any file names it, with an empty ServiceDays.
    // calendar, calendar_dates and trips thus share one numbering, whichever file mentions a
    // service first.
    int service(std::string_view id) {
        if (const auto known = serviceIndex_.find(id); known != serviceIndex_.end()) {
            return known->second;
        }
        const auto [found, added] =
            serviceIndex_.try_emplace(std::string(id), static_cast<int>(feed_.services.size()));
        if (added) {
            feed_.services.emplace_back();
        }
        return found->second;
    }

    Result<sys_days, GtfsError> date(const CsvTable& table, std::size_t row, int column) {
        const std::string_view text = table.field(row, column);
        const std::optional<sys_days> parsed = parseGtfsDate(text);
        if (!parsed) {
            return Failure{table.errorAt(row, GtfsErrorCode::BadDate, std::string(text))};
        }
        return *parsed;
    }

    Step readCalendar() {
        auto file = table("calendar.txt", false);
        if (!file) {
            return file.error();
        }
        // Remembered so that readCalendarDates can require at least one of the two calendar files.
        hasCalendar_ = file.value().has_value();
        if (!hasCalendar_) {
            return std::nullopt;
        }
        const CsvTable& calendar = *file.value();
        auto columns =
            requiredColumns(calendar, {"service_id", "sunday", "monday", "tuesday", "wednesday", "thursday",
                                       "friday", "saturday", "start_date", "end_date"});
        if (!columns) {
            return columns.error();
        }
        const std::vector<int>& c = columns.value();
        for (std::size_t row = 0; row < calendar.rows(); ++row) {
            // Columns c[1] to c[7] are sunday to saturday, c[8] and c[9] the first and last date.
            ServiceDays& days = feed_.services[static_cast<std::size_t>(service(calendar.field(row, c[0])))];
            for (unsigned day = 0; day < 7; ++day) {
                // Day 0 is Sunday, the same order runsOn reads through weekday::c_encoding.
                const std::string_view flag = calendar.field(row, c[1 + day]);
                // Only "0" or "1" is a flag; an empty field fails as BadNumber.
                if (flag != "0" && flag != "1") {
                    return calendar.errorAt(row, GtfsErrorCode::BadNumber, std::string(flag));
                }
                if (flag == "1") {
                    days.weekdays |= static_cast<std::uint8_t>(1U << day);
                }
            }
            auto first = date(calendar, row, c[8]);
            auto last = date(calendar, row, c[9]);
            if (!first || !last) {
                // When both dates are bad, the start date's error is the one reported.
                return first ? last.error() : first.error();
            }
            days.first = first.value();
            days.last = last.value();
        }
        return std::nullopt;
    }

    Step readCalendarDates() {
        auto file = table("calendar_dates.txt", false);
        if (!file) {
            return file.error();
        }
        if (!file.value()) {
            // A feed needs calendar.txt or calendar_dates.txt; with neither, the error names
            // calendar.txt.
            if (!hasCalendar_) {
                return GtfsError{.code = GtfsErrorCode::MissingFile, .file = "calendar.txt"};
            }
            return std::nullopt;
        }
        const CsvTable& dates = *file.value();
        auto columns = requiredColumns(dates, {"service_id", "date", "exception_type"});
        if (!columns) {
            return columns.error();
        }
        const std::vector<int>& c = columns.value();
        for (std::size_t row = 0; row < dates.rows(); ++row) {
            ServiceDays& days = feed_.services[static_cast<std::size_t>(service(dates.field(row, c[0])))];
            auto day = date(dates, row, c[1]);
            if (!day) {
                return day.error();
            }
            const std::string_view type = dates.field(row, c[2]);
            if (type != "1" && type != "2") {
                return dates.errorAt(row, GtfsErrorCode::BadNumber, std::string(type));
            }
            // Type 1 adds service on that date and type 2 removes it.
            days.exceptions.emplace_back(day.value(), type == "1");
        }
        for (ServiceDays& days : feed_.services) {
            // Sorted by date for runsOn's binary search. It is stable, so of two entries for one
            // date the earlier row comes first, and that is the one lower_bound finds.
            std::stable_sort(days.exceptions.begin(), days.exceptions.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return std::nullopt;
    }

    // Interns a label text: each distinct text gets one index in feed_.labels, and the symbol of
    // its first use is the one kept.
    int label(std::string text, char symbol) {
        for (char& c : text) {
            // A line break or tab inside a quoted field would end or split a timetable line.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                // Control characters become spaces before interning, so "A\nB" and "A B" share one
                // label.
                c = ' ';
            }
        }
        const auto [found, added] = labelIndex_.try_emplace(text, static_cast<int>(feed_.labels.size()));
        if (added) {
            feed_.labels.push_back(Label{std::move(text), symbol});
        }
        return found->second;
    }

    // Route name and headsign are joined by a space when both are present: "5" and "Ekimae" give
    // "5 Ekimae". Otherwise whichever one is set is used, and "" when neither is.
    int labelFor(std::size_t trip, std::string_view headsign) {
        const std::string& route = routeNames_[static_cast<std::size_t>(feed_.trips[trip].route)];
        if (route.empty() || headsign.empty()) {
            return label(route + std::string(headsign), 0);
        }
        return label(route + " " + std::string(headsign), 0);
    }

    Step readTrips() {
        auto file = table("trips.txt", true);
        if (!file) {
            return file.error();
        }
        const CsvTable& trips = *file.value();
        auto columns = requiredColumns(trips, {"route_id", "service_id", "trip_id"});
        if (!columns) {
            return columns.error();
        }
        const std::vector<int>& c = columns.value();
        const int headsign = trips.column("trip_headsign");
        const int direction = trips.column("direction_id");
        const int description = trips.column("jp_trip_desc");
        const int symbol = trips.column("jp_trip_desc_symbol");
        feed_.trips.reserve(trips.rows());
        tripLabels_.reserve(trips.rows());
        for (std::size_t row = 0; row < trips.rows(); ++row) {
            // A trip's route must be known from routes.txt, or the row fails as UnknownReference.
            const auto route = routeIndex_.find(trips.field(row, c[0]));
            if (route == routeIndex_.end()) {
                return trips.errorAt(row, GtfsErrorCode::UnknownReference,
                                     std::string(trips.field(row, c[0])));
            }
            // For a repeated trip_id, the first trip's index is the one other files reach.
            tripIndex_.emplace(trips.field(row, c[2]), static_cast<int>(feed_.trips.size()));
            feed_.trips.push_back(Trip{.route = route->second,
                                       .service = service(trips.field(row, c[1])),
                                       .direction = std::string(trips.field(row, direction))});
            const std::string_view desc = trips.field(row, description);
            // A jp_trip_desc is the trip's label text itself, with jp_trip_desc_symbol as its
            // symbol only when that is a single letter. Without a description, the label comes
            // from route name and trip_headsign.
            if (!desc.empty()) {
                const std::string_view letter = trips.field(row, symbol);
                const bool isLetter =
                    letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0])) != 0;
                // true marks a described trip, whose label stop headsigns do not replace.
                tripLabels_.push_back({label(std::string(desc), isLetter ? letter[0] : 0), true});
            } else {
                tripLabels_.push_back({labelFor(feed_.trips.size() - 1, trips.field(row, headsign)), false});
            }
        }
        return std::nullopt;
    }

    Result<int, GtfsError> tripOf(const CsvTable& table, std::size_t row, int column) {
        const std::string_view id = table.field(row, column);
        const auto trip = tripIndex_.find(id);
        if (trip == tripIndex_.end()) {
            return Failure{table.errorAt(row, GtfsErrorCode::UnknownReference, std::string(id))};
        }
        return trip->second;
    }

    Result<int, GtfsError> time(const CsvTable& table, std::size_t row, int column) {
        const std::string_view text = table.field(row, column);
        const int seconds = parseGtfsTime(text);
        if (seconds < 0) {
            return Failure{table.errorAt(row, GtfsErrorCode::BadTime, std::string(text))};
        }
        return seconds;
    }

    Step readFrequencies() {
        // Sized to the trip count even without frequencies.txt, since addTrip indexes it for every
        // trip.
        frequencies_.resize(feed_.trips.size());
        auto file = table("frequencies.txt", false);
        if (!file) {
            return file.error();
        }
        if (!file.value()) {
            return std::nullopt;
        }
        const CsvTable& table = *file.value();
        auto columns = requiredColumns(table, {"trip_id", "start_time", "end_time", "headway_secs"});
        if (!columns) {
            return columns.error();
        }
        const std::vector<int>& c = columns.value();
        const int exact = table.column("exact_times");
        // Lets each trip with inexact rows count only once, however many such rows it has.
        std::vector<bool> inexact(feed_.trips.size());
        for (std::size_t row = 0; row < table.rows(); ++row) {
            auto trip = tripOf(table, row, c[0]);
            auto start = time(table, row, c[1]);
            auto end = time(table, row, c[2]);
            auto headway = optionalNumber(table, row, c[3], 0);
            auto exactTimes = optionalNumber(table, row, exact, 0);
            // All five values are read first; the first failing one, in this order, is reported.
            for (const auto* check : {&trip, &start, &end, &headway, &exactTimes}) {
                if (!*check) {
                    return check->error();
                }
            }
            // An empty headway_secs reads as 0 and fails here too. A positive headway also keeps
            // the run loop below moving forward.
            if (headway.value() <= 0) {
                return table.errorAt(row, GtfsErrorCode::BadNumber, std::string(table.field(row, c[3])));
            }
            auto& runs = frequencies_[static_cast<std::size_t>(trip.value())];
            if (exactTimes.value() == 1) {
                // Runs start at start_time and step by the headway, stopping before end_time:
                // 21600 to 25200 every 1200 seconds gives 21600, 22800 and 24000.
                for (int at = start.value(); at < end.value(); at += headway.value()) {
                    runs.push_back(at);
                }
            } else if (!inexact[static_cast<std::size_t>(trip.value())]) {
                inexact[static_cast<std::size_t>(trip.value())] = true;
                ++feed_.inexactFrequencyTrips;
            }
            // A trip in frequencies.txt never runs at its own stop_times, only as its runs.
            hasFrequencies_.push_back(trip.value());
        }
        // Sorted for addTrip's binary_search; a trip listed in several rows appears several times,
        // which the search tolerates.
        std::sort(hasFrequencies_.begin(), hasFrequencies_.end());
        return std::nullopt;
    }

    // One stop_times row reduced to indices, held until the calls are grouped by trip.
    struct Call {
        int trip;
        // stop_sequence, used only to order a trip's calls.
        int sequence;
        int stop;
        int seconds;  // -1 without a time
        int label;
        // False when pickup_type is 1; such a call gives no departure.
        bool boards;
    };

    Step readStopTimes() {
        auto file = table("stop_times.txt", true);
        if (!file) {
            return file.error();
        }
        const CsvTable& table = *file.value();
        auto columns = requiredColumns(table, {"trip_id", "stop_id", "stop_sequence"});
        if (!columns) {
            return columns.error();
        }
        const std::vector<int>& c = columns.value();
        const int departure = table.column("departure_time");
        const int arrival = table.column("arrival_time");
        // Either time column will do. With both absent, the error names departure_time.
        if (departure < 0 && arrival < 0) {
            return missingColumn(table, "departure_time").error;
        }
        const int pickup = table.column("pickup_type");
        const int headsign = table.column("stop_headsign");
        std::vector<Call> calls;
        calls.reserve(table.rows());
        for (std::size_t row = 0; row < table.rows(); ++row) {
            auto trip = tripOf(table, row, c[0]);
            if (!trip) {
                return trip.error();
            }
            const std::string_view stopId = table.field(row, c[1]);
            const auto stop = feed_.stopIndex.find(stopId);
            if (stop == feed_.stopIndex.end()) {
                return table.errorAt(row, GtfsErrorCode::UnknownReference, std::string(stopId));
            }
            const std::optional<int> sequence = parseInt(table.field(row, c[2]));
            if (!sequence) {
                return table.errorAt(row, GtfsErrorCode::BadNumber, std::string(table.field(row, c[2])));
            }
            // departure_time is used when set, otherwise arrival_time. With neither, seconds stays
            // -1 and the call has no time.
            const int timeColumn = table.field(row, departure).empty() ? arrival : departure;
            int seconds = -1;
            if (!table.field(row, timeColumn).empty()) {
                auto parsed = time(table, row, timeColumn);
                if (!parsed) {
                    return parsed.error();
                }
                seconds = parsed.value();
            }
            auto pickupType = optionalNumber(table, row, pickup, 0);
            if (!pickupType) {
                return pickupType.error();
            }
            // A trip labelled by jp_trip_desc keeps that label at every stop. Otherwise a
            // stop_headsign makes this call's label from the route name and that headsign, and an
            // empty one leaves the trip's label.
            const auto [tripLabel, described] = tripLabels_[static_cast<std::size_t>(trip.value())];
            const std::string_view stopHeadsign = table.field(row, headsign);
            const int callLabel = described || stopHeadsign.empty()
                                      ? tripLabel
                                      : labelFor(static_cast<std::size_t>(trip.value()), stopHeadsign);
            calls.push_back(
                Call{trip.value(), *sequence, stop->second, seconds, callLabel, pickupType.value() != 1});
        }
        // Feeds mostly list each trip's calls together and in order already.
        const auto inTripOrder = [](const Call& a, const Call& b) {
            return a.trip != b.trip ? a.trip < b.trip : a.sequence < b.sequence;
        };
        if (!std::is_sorted(calls.begin(), calls.end(), inTripOrder)) {
            std::sort(calls.begin(), calls.end(), inTripOrder);
        }
        // Each run of calls with one trip goes to addTrip as one span. Trips without calls add
        // nothing.
        for (std::size_t first = 0; first < calls.size();) {
            std::size_t end = first;
            while (end < calls.size() && calls[end].trip == calls[first].trip) {
                ++end;
            }
            addTrip(std::span(calls).subspan(first, end - first));
            first = end;
        }
        return std::nullopt;
    }

    // The departures of one trip's calls, in stop order; the last call is where it ends.
    void addTrip(std::span<const Call> calls) {
        const int trip = calls.front().trip;
        const std::vector<int>& runs = frequencies_[static_cast<std::size_t>(trip)];
        const bool byFrequency = std::binary_search(hasFrequencies_.begin(), hasFrequencies_.end(), trip);
        const auto timed =
            std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.seconds >= 0; });
        // Runs are shifted from the trip's first timed call. A call at 22200 with origin 21600, in
        // a run starting at 25200, departs at (25200 + 22200 - 21600) / 60 = 430.
        const int origin = timed == calls.end() ? 0 : timed->seconds;
        // The last call is left out, since nothing departs from where the trip ends. A group
        // always holds at least one call, so the size minus 1 does not wrap.
        for (const Call& call : calls.first(calls.size() - 1)) {
            // Calls without a time, or where no one may board, give no departure.
            if (!call.boards || call.seconds < 0) {
                continue;
            }
            if (!byFrequency) {
                // Seconds are cut down to whole minutes: 29159 seconds gives minute 485.
                feed_.departures.push_back({call.stop, trip, call.seconds / 60, call.label});
                continue;
            }
            for (const int start : runs) {
                feed_.departures.push_back(
                    {call.stop, trip, (start + call.seconds - origin) / 60, call.label});
            }
        }
    }

    void sortDepartures() {
        // By stop (a counting sort), then by time within each stop's few.
        std::vector<std::size_t>& first = feed_.stopFirstDeparture;
        // The count for stop s goes into first[s + 1], and a running sum then turns counts into
        // start offsets. Counts 2, 0, 3 become first = 0, 2, 2, 5.
        first.assign(feed_.stops.size() + 1, 0);
        for (const StopDeparture& departure : feed_.departures) {
            ++first[static_cast<std::size_t>(departure.stop) + 1];
        }
        for (std::size_t stop = 1; stop < first.size(); ++stop) {
            first[stop] += first[stop - 1];
        }
        std::vector<StopDeparture> sorted(feed_.departures.size());
        // A write cursor per stop, starting at that stop's offset.
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (const StopDeparture& departure : feed_.departures) {
            sorted[next[static_cast<std::size_t>(departure.stop)]++] = departure;
        }
        for (std::size_t stop = 0; stop + 1 < first.size(); ++stop) {
            // Each stop's departures are then put in order by minutes alone.
            std::sort(sorted.begin() + static_cast<long>(first[stop]),
                      sorted.begin() + static_cast<long>(first[stop + 1]),
                      [](const StopDeparture& a, const StopDeparture& b) { return a.minutes < b.minutes; });
        }
        feed_.departures = std::move(sorted);
    }

    // Both references are bound in the constructor and must outlive the Loader.
    const FeedSource& source_;
    const LoadProgress& progress_;
    int done_ = 0;
    Feed feed_;
    bool hasCalendar_ = false;
    TextMap<int> routeIndex_;
    // Indexed like feed_.routeIds: the name each trip label begins with.
    std::vector<std::string> routeNames_;
    // Shared by calendar, calendar_dates and trips through service().
    TextMap<int> serviceIndex_;
    TextMap<int> tripIndex_;
    TextMap<int> labelIndex_;
    std::vector<std::pair<int, bool>> tripLabels_;  // the trip's label, and whether jp_trip_desc gave it
    std::vector<std::vector<int>> frequencies_;     // start times of the exact runs of each trip
    std::vector<int> hasFrequencies_;               // trips in frequencies.txt, sorted
};

}  // namespace

// An exception on the date decides alone. Otherwise the date must lie within first and last, and
// its weekday bit must be set.
bool ServiceDays::runsOn(sys_days date) const {
    const auto exception =
        std::lower_bound(exceptions.begin(), exceptions.end(), date,
                         [](const auto& entry, sys_days day) { return entry.first < day; });
    if (exception != exceptions.end() && exception->first == date) {
        return exception->second;
    }
    // c_encoding gives Sunday as 0, matching the bit order readCalendar sets.
    const unsigned day = std::chrono::weekday{date}.c_encoding();
    return date >= first && date <= last && (weekdays & (1U << day)) != 0;
}

// Accepts H:MM:SS or HH:MM:SS, with hours up to 99 so that trips can run past midnight: "25:10:00"
// gives 90600. Anything else gives -1.
int parseGtfsTime(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 6 ||
        text[colon + 3] != ':') {
        return -1;
    }
    const std::optional<int> hours = parseInt(text.substr(0, colon));
    const std::optional<int> minutes = parseInt(text.substr(colon + 1, 2));
    const std::optional<int> seconds = parseInt(text.substr(colon + 4, 2));
    // Refuses signs such as '-', which from_chars would read into a number.
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!hours || !minutes || !seconds || !digits(text.substr(0, colon)) ||
        !digits(text.substr(colon + 1, 2)) || !digits(text.substr(colon + 4, 2)) || *minutes > 59 ||
        *seconds > 59) {
        return -1;
    }
    return *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<sys_days> parseGtfsDate(std::string_view text) {
    // Eight digits, read as year, month and day.
    if (text.size() != 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Every part is all digits and short, so each parseInt here yields a value.
    const std::chrono::year_month_day date{
        std::chrono::year{*parseInt(text.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(*parseInt(text.substr(4, 2)))},
        std::chrono::day{static_cast<unsigned>(*parseInt(text.substr(6, 2)))}};
    // Refuses month 13, day 0 or a day past the month's end.
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date};
}

// An allocation failure anywhere in the load comes back as FeedFileTooLarge, with no file named.
Result<Feed, GtfsError> loadFeed(const FeedSource& source, const LoadProgress& progress) {
    try {
        return Loader(source, progress).load();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return Failure{GtfsError{.code = GtfsErrorCode::FeedFileTooLarge}};
}

Result<Feed, GtfsError> loadFeed(const std::string& path, const LoadProgress& progress) {
    // An error opening the source is returned as it is, before any step runs.
    auto source = FeedSource::open(path);
    if (!source) {
        return Failure{source.error()};
    }
    return loadFeed(source.value(), progress);
}

}  // namespace tavenmori::gtfs
