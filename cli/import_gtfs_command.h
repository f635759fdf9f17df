/*
 * Declares the import-gtfs command's summary and help text, its option identifiers and option
 * table, and the entry point that main's command table dispatches to.
 */
#pragma once

#include "command.h"

namespace tavenmori::cli {

// The one-line summary shown in the program's command list.
inline constexpr std::string_view kImportGtfsSummary =
    "make timetable files from a GTFS or GTFS-JP feed (GTFSから作成)";
// Printed unchanged for import-gtfs --help and for help import-gtfs.
inline constexpr std::string_view kImportGtfsUsage =
    R"(Usage: tavenmori-cli import-gtfs FEED [--stop ID]... [--by stop|route]
                [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--holidays japan|none] [-o DIR] [--force]
       tavenmori-cli import-gtfs FEED --list-stops [TEXT]

GTFSから作成, as the window's dialog of that name: makes one timetable file (*.TBL,
Shift_JIS) for each stop of a GTFS or GTFS-JP FEED, a .zip file or a folder, with the
departures of weekdays, Saturdays and Sundays or holidays. Each day type takes the
departures that most of its dates in the window share; a note names the dates that
differ.

Options:
  --stop ID        the stop (stop_id), or the station with all its platforms; may be
                   given more than once; without it, every stop with departures
  --by stop|route  one file per stop (DIR/<stop_code or stop_id>.TBL, the default), or
                   one per stop, route and direction (DIR/<stop>_<route>_<direction>.TBL)
  --from DATE      the window's first date (default: today)
  --to DATE        its last date (default: 27 days after the first)
  --holidays japan|none
                   whether Japan's national holidays run as Sundays (the default) or
                   as the weekdays they fall on
  -o DIR           the folder to write to (default: the current folder)
  --force          replace files that exist (otherwise the import refuses them)
  --list-stops     list the stops (id, code, name, platform, departures) instead,
                   those whose id, code, name or yomigana holds TEXT

Nothing is written when the import fails. Exit status: 0 when the files were written
(or the stops listed), 1 when the feed cannot be read or a timetable cannot be made
(the reason, with the feed's file and line, is on standard error), 2 on a usage error.
)";

// Long-only option ids are offsets from kFirstLongOnlyOption; runImportGtfs looks options up by
// these values, so each must stay distinct within this table.
inline constexpr int kStopOption = kFirstLongOnlyOption + 10;
inline constexpr int kByOption = kFirstLongOnlyOption + 11;
inline constexpr int kFromOption = kFirstLongOnlyOption + 12;
inline constexpr int kToOption = kFirstLongOnlyOption + 13;
inline constexpr int kHolidaysOption = kFirstLongOnlyOption + 14;
inline constexpr int kForceOption = kFirstLongOnlyOption + 15;
inline constexpr int kListStopsOption = kFirstLongOnlyOption + 16;
// The only short option, -o, is identified by its own character and has no long name.
inline constexpr int kDirectoryOption = 'o';
// Each entry gives an id, a long name (nullptr when there is none) and a description of the
// option's argument; force and list-stops, the flags here, have nullptr in place of the
// description.
inline constexpr Option kImportGtfsOptions[] = {
    {kStopOption, "stop", "a stop ID"},
    {kByOption, "by", "stop or route"},
    {kFromOption, "from", "a date (YYYY-MM-DD)"},
    {kToOption, "to", "a date (YYYY-MM-DD)"},
    {kHolidaysOption, "holidays", "japan or none"},
    {kDirectoryOption, nullptr, "a folder"},
    {kForceOption, "force", nullptr},
    {kListStopsOption, "list-stops", nullptr},
};

// Returns the process exit status: kExitSuccess, kExitRefused, or whatever usageError returns.
int runImportGtfs(const CommandLine& line);

}  // namespace tavenmori::cli
