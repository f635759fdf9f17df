/*
 * Declares the check sub-command's help texts, its one option and its entry point, in the shape a
 * Command entry takes: a summary, usage text, an option table and a run function.
 */
#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kCheckSummary =
    "report every problem in timetable files and their image size (確認)";
inline constexpr std::string_view kCheckUsage = R"(Usage: tavenmori-cli check [--strict] FILE...

確認: the check behind each row's mark in the window's transfer list. Reads every
timetable FILE (not only up to the first bad one) and prints each problem on standard
output as FILE:LINE: reason (FILE: reason when it concerns the whole file),
then every warning about every file that reads as FILE:LINE: 警告: reason: a line that
is probably not what was meant (it is still sent as it reads). When all files read,
prints the size of their image as "N / 20001 bytes", or the problem that keeps the
image from being built.

Options:
  --strict    a warning makes the exit status 1, as a problem does

Exit status: 0 when the list would upload (with warnings, unless --strict), 1 when it
would not, 2 on a usage error.
)";

// --strict has no letter form, so it takes the first id above every letter, and parseCommandLine
// registers it as a long option only.
inline constexpr int kStrictOption = kFirstLongOnlyOption;
// A null value name makes --strict an option that takes no argument.
inline constexpr Option kCheckOptions[] = {{kStrictOption, "strict", nullptr}};

int runCheck(const CommandLine& line);

}  // namespace tavenmori::cli
