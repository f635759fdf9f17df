#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "conversion/read_error.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

class TimetableReader {
  public:
    // Reads the timetable file at `path` (a directory text followed by a file name). Only a regular file of
    // at most kMaxTimetableFileBytes is read; anything else is refused without waiting or reading on.
    static Result<TimetableFileData, ReadError> read(const std::string& path);

    // Reads a timetable whose bytes are already in memory; `path` only names it in errors. Text with a NUL
    // byte, once converted, is not a timetable. Neither function throws.
    static Result<TimetableFileData, ReadError> parse(std::string_view content, const std::string& path);
};

}  // namespace tavenmori
