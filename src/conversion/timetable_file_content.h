#pragma once

#include <functional>
#include <string>

#include "common/result.h"
#include "conversion/read_error.h"

namespace tavenmori {

// Called after each read from the file; lets a test change the file between two reads.
using BetweenReads = std::function<void()>;

// The bytes of the timetable file at `path`, all of one state of it. Only a regular file of at most
// kMaxTimetableFileBytes is read, opened so that nothing blocks (a FIFO) or reads without end (a device).
// A file that changes while it is read (an editor saving in place) is read again a few times; when it
// never holds still, the result is ChangedWhileRead.
Result<std::string, ReadError> readTimetableFileContent(const std::string& path,
                                                        const BetweenReads& betweenReads = {});

}  // namespace tavenmori
