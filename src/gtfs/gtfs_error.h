#pragma once

#include <string>

namespace tavenmori::gtfs {

// Why a feed cannot be turned into timetables. The values each code uses are named beside it.
enum class GtfsErrorCode {
    CannotOpenFeed,     // file = the feed, systemError
    NotAFeed,           // file = the feed: neither a folder nor a zip archive
    BrokenArchive,      // file = the feed (or one of its files), detail = what libzip says
    FeedFileTooLarge,   // file
    CannotReadFile,     // file, systemError
    MissingFile,        // file
    MissingColumn,      // file, detail = the column
    MalformedCsv,       // file, line
    MalformedUtf8,      // file, line
    BadTime,            // file, line, detail = the text
    BadDate,            // file, line, detail = the text
    BadNumber,          // file, line, detail = the text
    UnknownReference,   // file, line, detail = the id that no other file defines
    UnknownStop,        // detail = the stop asked for
    BadWindow,          // detail = the dates
    NoDepartures,       // detail = the stop, or "" when no stop of the feed has one
    TooManyLabels,      // detail = the stop, value = the number of labels
    TimetableTooLarge,  // detail = the stop, value = the bytes on the device
    FileExists,         // file = the output file
    CannotWrite,        // file = the output file, systemError
};

struct GtfsError {
    GtfsErrorCode code = GtfsErrorCode::MissingFile;
    std::string file{};
    int line = 0;  // 1-based; 0 for the whole file
    std::string detail{};
    long long value = 0;
    int systemError = 0;

    bool operator==(const GtfsError&) const = default;
};

// "file:line: reason" (or "file: reason", or the reason alone) in Japanese, UTF-8.
std::string describe(const GtfsError& error);

}  // namespace tavenmori::gtfs
