#pragma once

#include <string>
#include <vector>

namespace tavenmori {

// What the device would receive for the timetable file at `path` (see previewLines), read back from the
// image built for it alone; or, for a file that does not read, its error ("path:line: reason").
std::vector<std::string> timetablePreviewLines(const std::string& path);

}  // namespace tavenmori
