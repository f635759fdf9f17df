#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "conversion/timetable_error.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

// The tables of a file that reads, and the warnings about its lines (see TimetableCheck), in line order.
struct CheckedTimetable {
    TimetableFileData data;
    std::vector<ReadWarning> warnings;
};

class TimetableReader {
  public:
    // Reads the timetable file at `path` (a directory text followed by a file name). Only a regular file of
    // at most kMaxTimetableFileBytes is read; anything else is refused without waiting or reading on.
    static Result<TimetableFileData, TimetableError> read(const std::string& path);

    // Reads a timetable whose bytes are already in memory; `path` only names it in errors. Text with a NUL
    // byte, once converted, is not a timetable. Neither function throws.
    static Result<TimetableFileData, TimetableError> parse(std::string_view content, const std::string& path);

    // As read and parse, and also look at each line for what is probably not meant.
    static Result<CheckedTimetable, TimetableError> readChecked(const std::string& path);
    static Result<CheckedTimetable, TimetableError> parseChecked(std::string_view content,
                                                                 const std::string& path);
};

// Whether a file's name says it is a timetable: it ends in ".TBL", in any case.
bool hasTimetableFileName(std::string_view path);

// Runs `read`, which allocates as the file asks (its text, its tables): what that throws is a problem of
// this file, not the end of the program, and each is told as what it is.
template <typename Read>
auto readWithoutExceptions(const std::string& path, Read read) -> decltype(read()) {
    TimetableErrorCode code = TimetableErrorCode::OutOfMemory;
    try {
        return read();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        code = TimetableErrorCode::BeyondSizeLimit;
    }
    return Failure{TimetableError{.code = code, .path = path}};
}

}  // namespace tavenmori
