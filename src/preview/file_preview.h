#pragma once

#include <string>
#include <vector>

namespace tavenmori {

// What the device would receive for the timetable file at `path` (see previewLines), read back from the
// image built for it alone, for the window's preview: a default block that only repeats what the day blocks
// show is left out. What the warnings are about is marked, then the warnings follow ("path:line: 警告:
// reason"); or, for a file that does not read, its error ("path:line: reason") and its warnings.
std::vector<std::string> timetablePreviewLines(const std::string& path);

}  // namespace tavenmori
