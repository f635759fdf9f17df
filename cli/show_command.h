#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kShowSummary =
    "list an image, or the image that timetable files would make";
inline constexpr std::string_view kShowUsage = R"(Usage: tavenmori-cli show IMAGE
       tavenmori-cli show --files FILE...

Lists the contents of an image file, or with --files of the image that the timetable
FILEs would make: per file its dollar and letter records, per block its days, title
and departures (HH:MM, hours after midnight counted on as 24, 25, ...) with their marks.

Exit status: 0 when listed, 1 when the image does not decode or a file has a problem
(the problem is on standard error), 2 on a usage error.
)";

inline constexpr int kFilesOption = kFirstLongOnlyOption;
inline constexpr Option kShowOptions[] = {{kFilesOption, "files", nullptr}};

int runShow(const CommandLine& line);

}  // namespace tavenmori::cli
