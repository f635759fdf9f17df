/*
 * Declares the pack command's summary and help text, its two options and its entry point.
 */
#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kPackSummary = "build the image of timetable files (転送イメージ)";
// Printed unchanged for pack --help and for help pack.
inline constexpr std::string_view kPackUsage = R"(Usage: tavenmori-cli pack [--hex] [-o IMAGE] FILE...

転送イメージ: builds the image that the timetable FILEs make, in the order given: the
bytes that the window's 「Quorvelへ転送」 sends.

Options (at least one):
  --hex       print the image on standard output as lowercase hexadecimal, one line
  -o IMAGE    write the image to IMAGE, through a temporary file and a rename, so that
              a failure never leaves a partial file; a link to IMAGE is followed and
              stays, an existing IMAGE keeps its mode, and anything but a regular file
              (a directory, a device, a FIFO) is refused

Exit status: 0 when the image was built, 1 when a file is malformed, the image is too
large or IMAGE cannot be written (the problem is on standard error), 2 on a usage error.
)";

// --hex exists only as a long option without an argument; -o exists only as a short option and
// takes the IMAGE name.
inline constexpr int kHexOption = kFirstLongOnlyOption;
inline constexpr int kOutputOption = 'o';
inline constexpr Option kPackOptions[] = {{kHexOption, "hex", nullptr},
                                          {kOutputOption, nullptr, "an IMAGE file name"}};

int runPack(const CommandLine& line);

}  // namespace tavenmori::cli
