#pragma once

#include <span>
#include <string_view>

#include "command_line.h"

namespace tavenmori::cli {

inline constexpr std::string_view kProgramName = "tavenmori-cli";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;  // the files or the image have a problem
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

inline constexpr std::string_view kNoTimetableFiles = "no timetable files given";

// One sub-command: the program's help and its dispatch are generated from a table of these.
struct Command {
    std::string_view name;
    std::string_view summary;         // one line in the program's help
    std::string_view usage;           // the sub-command's own help
    std::span<const Option> options;  // besides --help, which every command takes
    int (*run)(const CommandLine& line);
    // Whether the command's success stands when only its report could not be written: an upload that
    // completed has happened, whoever reads about it.
    bool succeedsUnreported = false;
};

// Says on standard error what is wrong with the command line and where help is; returns kExitUsage.
int usageError(std::string_view command, std::string_view message);

}  // namespace tavenmori::cli
