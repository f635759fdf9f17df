/*
 * Runs the import-gtfs command by checking the command line into gtfs::ImportOptions, loading the
 * feed, and then either listing matching stops or making the timetables and writing them to a
 * folder. Usage mistakes are caught with usageError before the feed is read. Failures to load the
 * feed, make the timetables or write the files all go through refused, which prints the error on
 * standard error and returns kExitRefused. On success each written path is printed with its file's
 * title, followed by the import's notes.
 */
#include "import_gtfs_command.h"

#include <iostream>
#include <optional>

#include "gtfs/feed.h"
#include "gtfs/stop_timetables.h"
#include "gtfs/timetable_files.h"
#include "printable_text.h"

namespace tavenmori::cli {
namespace {

constexpr std::string_view kCommand = "import-gtfs";

// Accepts only the ten-character YYYY-MM-DD shape and hands gtfs::parseGtfsDate the same
// characters without the hyphens (YYYYMMDD); checking the digits themselves is left to
// parseGtfsDate.
std::optional<std::chrono::sys_days> parseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    return gtfs::parseGtfsDate(std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
                               std::string(text.substr(8, 2)));
}

int refused(const gtfs::GtfsError& error) {
    std::cerr << kProgramName << ' ' << kCommand << ": " << printable(gtfs::describe(error)) << '\n';
    return kExitRefused;
}

// Prints one tab-separated row per stop that findStops returns for the text, where an empty text
// is passed when none was given; summary.stop indexes feed.stops, and a station's name gets " (駅)"
// appended.
int listStops(const gtfs::Feed& feed, std::string_view text) {
    std::cout << "ID\tCODE\tNAME\tPLATFORM\tDEPARTURES\n";
    for (const gtfs::StopSummary& summary : gtfs::findStops(feed, text)) {
        const gtfs::Stop& stop = feed.stops[static_cast<std::size_t>(summary.stop)];
        std::cout << printable(stop.id) << '\t' << printable(stop.code) << '\t' << printable(stop.name)
                  << (stop.station ? " (駅)" : "") << '\t' << printable(stop.platform) << '\t'
                  << summary.departures << '\n';
    }
    return kExitSuccess;
}

}  // namespace

int runImportGtfs(const CommandLine& line) {
    // With --list-stops a second operand, the TEXT to search for, is allowed.
    const bool listing = line.has(kListStopsOption);
    if (line.operands.empty()) {
        return usageError(kCommand, "no FEED given");
    }
    // Up to two operands when listing, otherwise exactly one; zero operands was already refused
    // above.
    if (line.operands.size() > (listing ? 2U : 1U)) {
        return usageError(kCommand, "give one FEED" + std::string(listing ? " and at most one TEXT" : ""));
    }
    gtfs::ImportOptions options;
    // All --stop values come from line.repeated; without any, options.stops keeps its default.
    if (const auto stops = line.repeated.find(kStopOption); stops != line.repeated.end()) {
        options.stops = stops->second;
    }
    // Without --by the grouping is per stop; any value other than stop or route is a usage error.
    const std::string by = line.has(kByOption) ? line.options.at(kByOption) : "stop";
    if (by != "stop" && by != "route") {
        return usageError(kCommand, "--by takes stop or route");
    }
    options.grouping = by == "route" ? gtfs::Grouping::ByRoute : gtfs::Grouping::ByStop;
    const std::string holidays = line.has(kHolidaysOption) ? line.options.at(kHolidaysOption) : "japan";
    if (holidays != "japan" && holidays != "none") {
        return usageError(kCommand, "--holidays takes japan or none");
    }
    options.holidays = holidays == "none" ? gtfs::HolidayCalendar::None : gtfs::HolidayCalendar::Japan;
    // The window starts today unless --from overwrites options.from in the loop below.
    options.from = gtfs::localToday();
    // Both date options share one parse-and-report loop, each pair pointing at the field it sets;
    // the first invalid date ends the command with a usage error.
    for (const auto& [id, date] :
         {std::pair{kFromOption, &options.from}, std::pair{kToOption, &options.to}}) {
        if (!line.has(id)) {
            continue;
        }
        const std::optional<std::chrono::sys_days> parsed = parseDate(line.options.at(id));
        if (!parsed) {
            return usageError(kCommand, "'" + line.options.at(id) + "' is not a date (YYYY-MM-DD)");
        }
        *date = *parsed;
    }
    // Without --to the window is kDefaultWindowDays long, counting both ends, so a window of N
    // days ends N - 1 days after options.from; an explicit --from still moves the end with it.
    if (!line.has(kToOption)) {
        options.to = options.from + std::chrono::days{gtfs::kDefaultWindowDays - 1};
    }

    // The feed is loaded only once every option has passed its checks.
    const auto feed = gtfs::loadFeed(line.operands.front());
    if (!feed) {
        return refused(feed.error());
    }
    if (listing) {
        return listStops(feed.value(), line.operands.size() > 1 ? line.operands[1] : std::string());
    }
    const auto outcome = gtfs::makeTimetables(feed.value(), options);
    if (!outcome) {
        return refused(outcome.error());
    }
    const std::string directory = line.has(kDirectoryOption) ? line.options.at(kDirectoryOption) : ".";
    // The force flag decides whether existing files may be replaced; whether anything was written
    // when it fails is up to writeTimetableFiles.
    const auto written = gtfs::writeTimetableFiles(directory, outcome.value().files, line.has(kForceOption));
    if (!written) {
        return refused(written.error());
    }
    // Each written path is printed next to the title of the file at the same index in
    // outcome.files.
    for (std::size_t index = 0; index < written.value().size(); ++index) {
        std::cout << printable(written.value()[index]) << ": "
                  << printable(outcome.value().files[index].title) << '\n';
    }
    // Notes about the import follow the file list on standard output, each prefixed with 注意.
    for (const gtfs::ImportNote& note : outcome.value().notes) {
        std::cout << "注意: " << printable(gtfs::describe(note)) << '\n';
    }
    return kExitSuccess;
}

}  // namespace tavenmori::cli
