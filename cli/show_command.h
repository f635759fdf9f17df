/*
 * Declares the show command's summary and help text, its three options and its entry point.
 */
#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kShowSummary =
    "show timetable files or an image as the device gets them (プレビュー)";
// Printed unchanged for show --help and for help show.
inline constexpr std::string_view kShowUsage = R"(Usage: tavenmori-cli show [--format=FORMAT] FILE...
       tavenmori-cli show [--format=FORMAT] --image IMAGE
       tavenmori-cli show [--format=FORMAT] --files FILE...

プレビュー: shows what the device receives, as the window's 「プレビュー」 does: per file
its path (an image's files by their place in it), per block its days (月 火 水 木 金 土
日 祝) and title, one line per hour with its minutes and their marks (hours after
midnight as 24, 25, ...), then the letter and dollar records. Departures and headings that a warning is about carry ※; the warnings
themselves go to standard error.

A FILE whose name ends in .TBL (any case), or that is not an image but reads as a
timetable, is a timetable file: the image the FILEs would make is shown. Otherwise the
one FILE is read as an image file.

Options:
  --files            read every FILE as a timetable file
  --image            read the one FILE as an image file, whatever its name
  --format=FORMAT    preview (the default), or lines: the image's size, then per file
                     its records and per block (from the last to the first) its days,
                     title and one departure per line, the output of earlier versions

Exit status: 0 when shown, 1 when the image does not decode or a file has a problem
(the problem is on standard error), 2 on a usage error.
)";

// Three distinct long-only ids; only --format takes an argument, which the help writes as
// --format=FORMAT.
inline constexpr int kFilesOption = kFirstLongOnlyOption;
inline constexpr int kImageOption = kFirstLongOnlyOption + 1;
inline constexpr int kFormatOption = kFirstLongOnlyOption + 2;
// --files and --image are flags without arguments.
inline constexpr Option kShowOptions[] = {{kFilesOption, "files", nullptr},
                                          {kImageOption, "image", nullptr},
                                          {kFormatOption, "format", "a FORMAT (preview or lines)"}};

int runShow(const CommandLine& line);

}  // namespace tavenmori::cli
