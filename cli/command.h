#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavenmori::cli {

inline constexpr std::string_view kProgramName = "tavenmori-cli";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;  // the files or the image have a problem
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

using Arguments = std::span<const std::string>;

// One sub-command: the program's help and its dispatch are generated from a table of these.
struct Command {
    std::string_view name;
    std::string_view summary;  // one line in the program's help
    std::string_view usage;    // the sub-command's own help
    int (*run)(Arguments arguments);
};

// Says on standard error what is wrong with the command line and where help is; returns kExitUsage.
int usageError(std::string_view command, std::string_view message);

// The FILE arguments of a command that takes no options ("--" ends the options). When an option or no file
// is given, the usage error has been reported and its exit code is the error.
Result<std::vector<std::string>, int> fileArguments(std::string_view command, Arguments arguments);

}  // namespace tavenmori::cli
