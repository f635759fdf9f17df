#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "gtfs/gtfs_error.h"
#include "gtfs/stop_timetables.h"

namespace tavenmori::gtfs {

// Writes every file into `directory`, each through a temporary file and a rename. All are staged before
// the first takes its name (and flushed to disk together), so a failure while writing leaves nothing behind.
// An existing file is replaced only with `overwrite`; without it the rename refuses to take an existing name
// even if one appears meanwhile. The paths written, in order.
Result<std::vector<std::string>, GtfsError> writeTimetableFiles(const std::string& directory,
                                                                const std::vector<TimetableFile>& files,
                                                                bool overwrite);

}  // namespace tavenmori::gtfs
