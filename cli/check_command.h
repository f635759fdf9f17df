#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kCheckSummary =
    "report every problem in timetable files and their image size";
inline constexpr std::string_view kCheckUsage = R"(Usage: tavenmori-cli check FILE...

Reads every timetable FILE (not only up to the first bad one) and prints each problem
on standard output as FILE:LINE: reason (FILE: reason when it concerns the whole file).
When all files read, prints the size of their image as "N / 20001 bytes", or the
problem that keeps the image from being built.

Exit status: 0 when the list would upload, 1 when it would not, 2 on a usage error.
)";

int runCheck(const CommandLine& line);

}  // namespace tavenmori::cli
