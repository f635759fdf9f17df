/*
 * Builds one CP932 timetable file per stop, or per stop, route and direction, from a feed over an
 * inclusive date window. makeTimetables checks the window length, unitsOf picks the units, and
 * makeWindow gives each date a day type and a group of dates that run the same services. For each
 * unit, FileMaker::make chooses, per day type, the departure list that most of the type's dates
 * share, merges day types that have equal lists, renders the text and checks that it reads back
 * and fits the image. Notes collect in the ImportOutcome, and describe turns them into Japanese
 * messages.
 */
#include "gtfs/stop_timetables.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <set>

#include "conversion/timetable_image.h"
#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_reader.h"
#include "gtfs/japanese_holidays.h"
#include "gtfs/shift_jis_text.h"

namespace tavenmori::gtfs {
namespace {

using std::chrono::sys_days;

// Fallback marks for labels whose own symbol is missing or already taken; render refuses more
// distinct labels than this string has characters.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Indexed like kDayTypes; when two day types choose an equal list, their headers are joined into
// one block header.
constexpr std::array<std::string_view, 3> kDayTypeHeaders = {"[MON][TUE][WED][THU][FRI]", "[SAT]",
                                                             "[SUN][HOL]"};
constexpr std::array<DayType, 3> kDayTypes = {DayType::Weekday, DayType::Saturday, DayType::SundayOrHoliday};
constexpr std::size_t kMaxFileNameBytes = 120;

// A departure on a timetable: its time as the file sorts it (hours 0 and 1 count as 24 and 25) and its
// label.
struct Entry {
    // Example: a 00:30 departure becomes 30 + 1440 = 1470, so it sorts after 23:59 (1439); the
    // defaulted comparison orders by minutes and then by label.
    int minutes;
    int label;
    auto operator<=>(const Entry&) const = default;
};
using EntryList = std::vector<Entry>;

// The dates of the window: each one's day type and the set of services that run on it (its group).
struct Window {
    // dates, types and groups are parallel, one entry per window date.
    std::vector<sys_days> dates;
    std::vector<DayType> types;
    // groups[i] indexes groupServices; groupServices[g][s] tells whether feed service s runs on
    // the dates of group g.
    std::vector<int> groups;
    std::vector<std::vector<bool>> groupServices;
};

// Holidays are gathered for every calendar year the window touches, and only when the Japanese
// calendar is chosen. A holiday that falls on a Saturday counts as SundayOrHoliday. Groups are
// numbered in order of first appearance.
Window makeWindow(const Feed& feed, const ImportOptions& options) {
    std::set<sys_days> holidays;
    if (options.holidays == HolidayCalendar::Japan) {
        const std::chrono::year first = std::chrono::year_month_day{options.from}.year();
        const std::chrono::year last = std::chrono::year_month_day{options.to}.year();
        for (std::chrono::year y = first; y <= last; ++y) {
            for (const auto& day : japaneseHolidays(y)) {
                holidays.insert(sys_days{day});
            }
        }
    }
    Window window;
    std::map<std::vector<bool>, int> groupOf;
    // The loop includes options.to itself.
    for (sys_days date = options.from; date <= options.to; date += std::chrono::days{1}) {
        const std::chrono::weekday day{date};
        window.dates.push_back(date);
        window.types.push_back(day == std::chrono::Sunday || holidays.contains(date)
                                   ? DayType::SundayOrHoliday
                               : day == std::chrono::Saturday ? DayType::Saturday
                                                              : DayType::Weekday);
        std::vector<bool> running(feed.services.size());
        for (std::size_t service = 0; service < feed.services.size(); ++service) {
            running[service] = feed.services[service].runsOn(date);
        }
        // A date whose running set was seen before gets that set's group number; a new set gets
        // the next number, which matches the index it is pushed to just below.
        const auto [found, added] =
            groupOf.try_emplace(running, static_cast<int>(window.groupServices.size()));
        if (added) {
            window.groupServices.push_back(std::move(running));
        }
        window.groups.push_back(found->second);
    }
    return window;
}

// What one file holds: the stops whose departures it lists, and for --by route the route and direction.
struct Unit {
    std::string baseName;
    std::string stopId;
    std::string title;
    // Indices into feed.stops; for a station, its child stops come first and the station itself
    // last.
    std::vector<int> stops{};
    // -1 means every route (by stop); otherwise only trips of this route and direction are listed.
    int route = -1;
    std::string direction{};
};

std::string titleOf(const Stop& stop) {
    return stop.platform.empty() ? stop.name : stop.name + " " + stop.platform;
}

// The file name part of a stop, route or direction, safe on every file system: no path separators, no
// characters that Windows refuses, no control characters, no reserved device names, bounded length.
std::string safeName(std::string_view text) {
    // Example: "A/B." becomes "A_B_": the slash is replaced and the trailing dot is replaced as
    // well.
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        name +=
            byte < 0x20 || byte == 0x7F || std::string_view("<>:\"/\\|?* ").find(c) != std::string_view::npos
                ? '_'
                : c;
    }
    while (!name.empty() && name.back() == '.') {
        name.back() = '_';
    }
    // An empty name would give a bare extension, and a leading dot gives a hidden file; both get a
    // '_' in front.
    if (name.empty() || name.front() == '.') {
        name.insert(0, "_");
    }
    if (name.size() > kMaxFileNameBytes) {
        std::size_t end = kMaxFileNameBytes;
        // The cut backs up over UTF-8 continuation bytes, so it falls at the start of a character.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
        name.resize(end);
    }
    std::string upper;
    // Only the part before the first dot is checked, so "con.txt" and "Con" both get a '_' in
    // front.
    for (const char c : name.substr(0, name.find('.'))) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    static const std::set<std::string> kReserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (kReserved.contains(upper)) {
        name.insert(0, "_");
    }
    return name;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Without requested stops, every non-station stop that has departures becomes a unit. Otherwise
// each requested id becomes a unit in the order given, and an unknown id fails the whole call. By
// route, each unit splits into one unit per (route, direction) pair found at its stops, in set
// order, with the route id and direction added to its base name.
Result<std::vector<Unit>, GtfsError> unitsOf(const Feed& feed, const ImportOptions& options) {
    std::vector<Unit> stopUnits;
    const auto unitOf = [&feed](int index) {
        const Stop& stop = feed.stops[static_cast<std::size_t>(index)];
        Unit unit{
            .baseName = stop.code.empty() ? stop.id : stop.code, .stopId = stop.id, .title = titleOf(stop)};
        if (stop.station) {
            for (std::size_t child = 0; child < feed.stops.size(); ++child) {
                if (feed.stops[child].parent == stop.id) {
                    unit.stops.push_back(static_cast<int>(child));
                }
            }
        }
        unit.stops.push_back(index);
        return unit;
    };
    if (options.stops.empty()) {
        for (std::size_t stop = 0; stop < feed.stops.size(); ++stop) {
            // Stations are left out here, since their children are listed as stops of their own.
            if (!feed.stops[stop].station && !feed.departuresAt(static_cast<int>(stop)).empty()) {
                stopUnits.push_back(unitOf(static_cast<int>(stop)));
            }
        }
    }
    for (const std::string& id : options.stops) {
        const auto found = feed.stopIndex.find(id);
        if (found == feed.stopIndex.end()) {
            return Failure{GtfsError{.code = GtfsErrorCode::UnknownStop, .detail = id}};
        }
        stopUnits.push_back(unitOf(found->second));
    }
    if (options.grouping == Grouping::ByStop) {
        return stopUnits;
    }
    std::vector<Unit> routeUnits;
    for (const Unit& unit : stopUnits) {
        std::set<std::pair<int, std::string>> routes;
        for (const int stop : unit.stops) {
            for (const StopDeparture& departure : feed.departuresAt(stop)) {
                const Trip& trip = feed.trips[static_cast<std::size_t>(departure.trip)];
                routes.emplace(trip.route, trip.direction);
            }
        }
        for (const auto& [route, direction] : routes) {
            Unit split = unit;
            split.route = route;
            split.direction = direction;
            split.baseName += "_" + feed.routeIds[static_cast<std::size_t>(route)];
            if (!direction.empty()) {
                split.baseName += "_" + direction;
            }
            routeUnits.push_back(std::move(split));
        }
        if (routes.empty()) {
            routeUnits.push_back(unit);  // so that a stop asked for still says it has no departures
        }
    }
    return routeUnits;
}

int sortedMinutes(int minutes) {
    // Hours 0 and 1 (below 120 minutes) move to 24 and 25 so that after-midnight departures end
    // the day's list.
    return minutes < 120 ? minutes + 24 * 60 : minutes;
}

// The unit's departures on the dates of each group of the window.
std::vector<EntryList> groupLists(const Feed& feed, const Unit& unit, const Window& window) {
    // One list per window group, so each distinct service pattern is computed once and not once
    // per date.
    std::vector<EntryList> lists(window.groupServices.size());
    for (const int stop : unit.stops) {
        for (const StopDeparture& departure : feed.departuresAt(stop)) {
            const Trip& trip = feed.trips[static_cast<std::size_t>(departure.trip)];
            if (unit.route >= 0 && (trip.route != unit.route || trip.direction != unit.direction)) {
                continue;
            }
            for (std::size_t group = 0; group < lists.size(); ++group) {
                if (window.groupServices[group][static_cast<std::size_t>(trip.service)]) {
                    lists[group].push_back({sortedMinutes(departure.minutes), departure.label});
                }
            }
        }
    }
    for (EntryList& list : lists) {
        std::sort(list.begin(), list.end());
        // A station and its child stops can give the same time and label twice; unique keeps one.
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return lists;
}

struct Block {
    std::string header;
    // Points into the lists owned by make, and is valid only while those lists live.
    const EntryList* list;
};

std::string dateText(sys_days date) {
    const std::chrono::year_month_day day{date};
    // Zero-padded year-month-day text, used for the window error and the DifferingDates notes.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// Holds the feed and window shared by every unit, and appends a unit's notes to the outcome only
// once its file is made.
class FileMaker {
  public:
    FileMaker(const Feed& feed, const Window& window, ImportOutcome& outcome)
        : feed_(feed), window_(window), outcome_(outcome) {}

    // The unit's file, or nothing when it has no departures in the window.
    Result<std::optional<TimetableFile>, GtfsError> make(const Unit& unit, const std::string& fileName) {
        const std::vector<EntryList> lists = groupLists(feed_, unit, window_);
        std::vector<ImportNote> notes;
        std::vector<Block> blocks;
        bool anyDeparture = false;
        // Day types go in the fixed weekday, Saturday, Sunday order; if Saturday and Sunday choose
        // equal lists, a single block headed "[SAT][SUN][HOL]" is written.
        for (std::size_t type = 0; type < kDayTypes.size(); ++type) {
            const EntryList* chosen = chooseList(lists, kDayTypes[type], fileName, notes);
            if (chosen == nullptr) {
                continue;
            }
            anyDeparture = anyDeparture || !chosen->empty();
            const auto same = std::find_if(blocks.begin(), blocks.end(),
                                           [chosen](const Block& block) { return *block.list == *chosen; });
            if (same != blocks.end()) {
                same->header += kDayTypeHeaders[type];
            } else {
                blocks.push_back({std::string(kDayTypeHeaders[type]), chosen});
            }
        }
        // When every chosen list is empty, the unit gets no file, and the caller decides whether
        // that is an error.
        if (!anyDeparture) {
            return std::optional<TimetableFile>();
        }
        auto text = render(unit, blocks, fileName, notes);
        if (!text) {
            return Failure{text.error()};
        }
        // The notes are committed only after render succeeds, so a failed unit leaves the outcome
        // unchanged.
        outcome_.notes.insert(outcome_.notes.end(), notes.begin(), notes.end());
        return std::optional<TimetableFile>(TimetableFile{
            .name = fileName, .bytes = std::move(text.value()), .stopId = unit.stopId, .title = unit.title});
    }

  private:
    // The list of the day type's dates that most of them share (the earliest date's on a tie); the other
    // dates of the type are noted. Null when the window has no date of the type.
    const EntryList* chooseList(const std::vector<EntryList>& lists, DayType type,
                                const std::string& fileName, std::vector<ImportNote>& notes) {
        // countOf counts dates for each representative group only; sameAs maps each group to the
        // first group, in date order, that has an equal list.
        std::vector<int> countOf(lists.size());  // by the first group with an equal list
        std::vector<int> sameAs(lists.size(), -1);
        for (std::size_t date = 0; date < window_.dates.size(); ++date) {
            if (window_.types[date] != type) {
                continue;
            }
            const auto group = static_cast<std::size_t>(window_.groups[date]);
            if (sameAs[group] < 0) {
                sameAs[group] = static_cast<int>(group);
                for (std::size_t other = 0; other < lists.size(); ++other) {
                    // Only groups already chosen as representatives are candidates, so equal lists
                    // always collapse onto one group.
                    if (sameAs[other] == static_cast<int>(other) && other != group &&
                        lists[other] == lists[group]) {
                        sameAs[group] = static_cast<int>(other);
                        break;
                    }
                }
            }
            // Example: weekday groups 0, 0, 1, 0, 2, with list 1 equal to list 0, give count[0] =
            // 4 and count[2] = 1; list 0 is chosen, and the date of group 2 is noted.
            ++countOf[static_cast<std::size_t>(sameAs[group])];
        }
        int best = -1;
        for (std::size_t date = 0; date < window_.dates.size(); ++date) {
            if (window_.types[date] != type) {
                continue;
            }
            const int representative = sameAs[static_cast<std::size_t>(window_.groups[date])];
            if (best < 0 ||
                countOf[static_cast<std::size_t>(representative)] > countOf[static_cast<std::size_t>(best)]) {
                best = representative;
            }
        }
        if (best < 0) {
            return nullptr;
        }
        ImportNote differing{.code = ImportNoteCode::DifferingDates, .file = fileName, .dayType = type};
        for (std::size_t date = 0; date < window_.dates.size(); ++date) {
            if (window_.types[date] == type &&
                sameAs[static_cast<std::size_t>(window_.groups[date])] != best) {
                differing.dates.push_back(window_.dates[date]);
            }
        }
        if (!differing.dates.empty()) {
            notes.push_back(std::move(differing));
        }
        return &lists[static_cast<std::size_t>(best)];
    }

    Result<std::string, GtfsError> render(const Unit& unit, const std::vector<Block>& blocks,
                                          const std::string& fileName, std::vector<ImportNote>& notes) {
        // Labels by how many departures carry them; the most common is left unmarked.
        std::map<int, int> counts;
        for (const Block& block : blocks) {
            for (const Entry& entry : *block.list) {
                ++counts[entry.label];
            }
        }
        if (counts.size() > kLetters.size()) {
            return Failure{GtfsError{.code = GtfsErrorCode::TooManyLabels,
                                     .detail = unit.stopId,
                                     .value = static_cast<long long>(counts.size())}};
        }
        // Labels start in ascending id order (map order), and stable_sort keeps that order among
        // equal counts; rank 0 is the unmarked label.
        std::vector<std::pair<int, int>> byFrequency(counts.begin(), counts.end());
        std::stable_sort(byFrequency.begin(), byFrequency.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::map<int, char> letterOf;
        std::string used;
        // The first pass gives feed symbols that are non-zero and not yet used, in rank order; the
        // second pass fills the rest from kLetters.
        for (std::size_t rank = 1; rank < byFrequency.size(); ++rank) {
            const char symbol = feed_.labels[static_cast<std::size_t>(byFrequency[rank].first)].symbol;
            if (symbol != 0 && used.find(symbol) == std::string::npos) {
                letterOf[byFrequency[rank].first] = symbol;
                used += symbol;
            }
        }
        for (std::size_t rank = 1; rank < byFrequency.size(); ++rank) {
            if (!letterOf.contains(byFrequency[rank].first)) {
                const char letter = *std::find_if(kLetters.begin(), kLetters.end(), [&used](char c) {
                    return used.find(c) == std::string::npos;
                });
                letterOf[byFrequency[rank].first] = letter;
                used += letter;
            }
        }

        std::vector<std::string> replaced;
        const auto shiftJis = [&replaced](std::string_view utf8, std::size_t maxBytes) {
            ShiftJisText text = toShiftJis(utf8);
            for (std::string& character : text.replaced) {
                if (std::find(replaced.begin(), replaced.end(), character) == replaced.end()) {
                    replaced.push_back(std::move(character));
                }
            }
            return std::string(cutShiftJis(text.bytes, maxBytes));
        };
        std::string bytes;
        // Legend lines, one per marked label: its letter, ':', then its text in CP932 cut to
        // kLetterTextBytes, ending with CRLF.
        for (std::size_t rank = 1; rank < byFrequency.size(); ++rank) {
            const int label = byFrequency[rank].first;
            bytes += letterOf[label];
            bytes +=
                ':' + shiftJis(feed_.labels[static_cast<std::size_t>(label)].text, kLetterTextBytes) + "\r\n";
        }
        const std::string title = shiftJis(unit.title, kTitleBytes);
        for (const Block& block : blocks) {
            bytes += block.header + "\r\n#" + title + "\r\n";
            int hour = -1;
            for (const Entry& entry : *block.list) {
                // Example: 6:05 with mark A followed by an unmarked 6:30 gives "6:A05 30" on one
                // line; hours 24 and 25 are printed as 0 and 1.
                if (entry.minutes / 60 != hour) {
                    hour = entry.minutes / 60;
                    bytes +=
                        (hour == 24 || hour == 25 ? std::to_string(hour - 24) : std::to_string(hour)) + ":";
                } else {
                    bytes += ' ';
                }
                if (const auto letter = letterOf.find(entry.label); letter != letterOf.end()) {
                    bytes += letter->second;
                }
                const int minute = entry.minutes % 60;
                bytes += static_cast<char>('0' + minute / 10);
                bytes += static_cast<char>('0' + minute % 10);
                // The line ends where the next departure falls in another hour.
                const bool last = &entry == &block.list->back() || (&entry + 1)->minutes / 60 != hour;
                if (last) {
                    bytes += "\r\n";
                }
            }
        }
        if (!replaced.empty()) {
            notes.push_back(
                {.code = ImportNoteCode::ReplacedCharacters, .file = fileName, .characters = replaced});
        }
        // The text is checked only after the ReplacedCharacters note is pushed, but the caller
        // drops these notes on failure.
        if (auto problem = checkFits(unit, bytes, fileName)) {
            return Failure{std::move(*problem)};
        }
        return bytes;
    }

    // The file must read back and fit the device's image on its own.
    static std::optional<GtfsError> checkFits(const Unit& unit, const std::string& bytes,
                                              const std::string& name) {
        // Any read-back or image failure is reported as TimetableTooLarge, carrying the value from
        // the failing step.
        const GtfsError tooLarge{.code = GtfsErrorCode::TimetableTooLarge, .detail = unit.stopId};
        auto data = TimetableReader::parse(bytes, name);
        if (!data) {
            GtfsError error = tooLarge;
            error.value = data.error().value;
            return error;
        }
        // The image is built from this one file alone, so each file must fit on its own.
        auto image = TimetableImageBuilder::build(std::span(&data.value(), 1));
        if (!image) {
            GtfsError error = tooLarge;
            error.value = static_cast<long long>(image.error().imageBytes);
            return error;
        }
        return std::nullopt;
    }

    const Feed& feed_;
    const Window& window_;
    ImportOutcome& outcome_;
};

// The Japanese day-type names used in the messages built by describe.
const char* dayTypeText(DayType type) {
    switch (type) {
        case DayType::Weekday:
            return "平日";
        case DayType::Saturday:
            return "土曜";
        case DayType::SundayOrHoliday:
            return "日曜・祝日";
    }
    return "";
}

}  // namespace

Result<ImportOutcome, GtfsError> makeTimetables(const Feed& feed, const ImportOptions& options) {
    // The window is inclusive, so from == to gives 1; from after to gives 0 or less and fails.
    const auto length = (options.to - options.from).count() + 1;
    if (length < 1 || length > kMaxWindowDays) {
        return Failure{GtfsError{.code = GtfsErrorCode::BadWindow,
                                 .detail = dateText(options.from) + " – " + dateText(options.to)}};
    }
    auto units = unitsOf(feed, options);
    if (!units) {
        return Failure{units.error()};
    }
    const Window window = makeWindow(feed, options);
    ImportOutcome outcome;
    // A day type with no date in the window gets one note with no file name, and make writes no
    // block for it.
    for (const DayType type : kDayTypes) {
        if (std::find(window.types.begin(), window.types.end(), type) == window.types.end()) {
            outcome.notes.push_back({.code = ImportNoteCode::NoDateOfType, .dayType = type});
        }
    }
    FileMaker maker(feed, window, outcome);
    // Only the names of files actually made are reserved, so a skipped unit does not push later
    // units to a suffix.
    std::set<std::string> names;  // lowered: some file systems ignore case
    long long skipped = 0;
    for (const Unit& unit : units.value()) {
        std::string name = safeName(unit.baseName);
        // Example: a second unit with base "1001" becomes "1001_2.TBL", a third "1001_3.TBL"; the
        // check ignores case.
        for (int suffix = 2; names.contains(lowered(name + ".TBL")); ++suffix) {
            name = safeName(unit.baseName) + "_" + std::to_string(suffix);
        }
        auto file = maker.make(unit, name + ".TBL");
        if (!file) {
            return Failure{file.error()};
        }
        if (!file.value()) {
            // With no stops requested, empty units are only counted; with stops requested, a stop
            // with no departures fails.
            if (options.stops.empty()) {
                ++skipped;
                continue;
            }
            if (options.grouping == Grouping::ByRoute && unit.route >= 0) {
                continue;  // this route does not run in the window; others of the stop may
            }
            return Failure{GtfsError{.code = GtfsErrorCode::NoDepartures, .detail = unit.stopId}};
        }
        names.insert(lowered(file.value()->name));
        outcome.files.push_back(std::move(*file.value()));
    }
    // Even when every unit was skipped quietly, an empty result fails; the detail is the first
    // requested stop, or empty.
    if (outcome.files.empty()) {
        return Failure{GtfsError{.code = GtfsErrorCode::NoDepartures,
                                 .detail = options.stops.empty() ? std::string() : options.stops.front()}};
    }
    if (skipped > 0) {
        outcome.notes.push_back({.code = ImportNoteCode::StopsWithoutDepartures, .count = skipped});
    }
    if (feed.inexactFrequencyTrips > 0) {
        outcome.notes.push_back(
            {.code = ImportNoteCode::InexactFrequencies, .count = feed.inexactFrequencyTrips});
    }
    return outcome;
}

std::string describe(const ImportNote& note) {
    // Notes tied to a file are prefixed with its name; window-wide notes are not.
    const std::string prefix = note.file.empty() ? std::string() : note.file + ": ";
    switch (note.code) {
        case ImportNoteCode::DifferingDates: {
            std::string dates;
            for (const sys_days date : note.dates) {
                dates += (dates.empty() ? "" : ", ") + dateText(date);
            }
            return prefix + "次の" + dayTypeText(note.dayType) + "は時刻表と発車が異なります: " + dates;
        }
        case ImportNoteCode::NoDateOfType:
            return prefix + "期間内に" + dayTypeText(note.dayType) +
                   "の日がないため、その時刻表はありません。";
        case ImportNoteCode::ReplacedCharacters: {
            std::string characters;
            for (const std::string& character : note.characters) {
                characters += (characters.empty() ? "" : " ") + character;
            }
            return prefix + "Shift_JISにない文字を〓にしました: " + characters;
        }
        case ImportNoteCode::InexactFrequencies:
            return "frequencies.txt の exact_times=0 の便（" + std::to_string(note.count) +
                   "便）は決まった時刻がないため入れていません。";
        case ImportNoteCode::StopsWithoutDepartures:
            return "期間内に発車のない停留所（" + std::to_string(note.count) + "か所）は作成していません。";
    }
    return {};
}

std::vector<StopSummary> findStops(const Feed& feed, std::string_view text) {
    // Only ASCII letters are folded, byte by byte, for id, code and name; yomigana is matched
    // against the text unchanged. Empty text matches every stop.
    const std::string needle = lowered(text);
    std::vector<StopSummary> found;
    for (std::size_t index = 0; index < feed.stops.size(); ++index) {
        const Stop& stop = feed.stops[index];
        const bool matches = needle.empty() || lowered(stop.id).find(needle) != std::string::npos ||
                             lowered(stop.code).find(needle) != std::string::npos ||
                             lowered(stop.name).find(needle) != std::string::npos ||
                             stop.yomigana.find(text) != std::string::npos;
        if (!matches) {
            continue;
        }
        StopSummary summary{
            .stop = static_cast<int>(index),
            .departures = static_cast<int>(feed.departuresAt(static_cast<int>(index)).size())};
        // A station's count adds its children's departures, since a station's own list may be
        // empty.
        for (std::size_t child = 0; stop.station && child < feed.stops.size(); ++child) {
            if (feed.stops[child].parent == stop.id) {
                summary.departures += static_cast<int>(feed.departuresAt(static_cast<int>(child)).size());
            }
        }
        found.push_back(summary);
    }
    return found;
}

sys_days localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r gives the calendar date in the process's local time zone, and not in UTC.
    localtime_r(&now, &local);
    return sys_days{std::chrono::year{local.tm_year + 1900} /
                    std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
                    std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace tavenmori::gtfs
