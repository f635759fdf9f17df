/*
 * Declares the send command's summary and help text, its two options and its entry point.
 */
#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kSendSummary = "read, pack and upload timetable files to the device (転送)";
// The exit status described here (0 even when only the report could not be written) is what main
// keeps for send through its succeedsUnreported mark.
inline constexpr std::string_view kSendUsage =
    R"(Usage: tavenmori-cli send [--quiet] [--link-library PATH] FILE...

転送: reads the timetable FILEs in order (stopping at the first bad one), packs them
into one image and uploads it through the device link, exactly as the window's
「Quorvelへ転送」 button does. Prints the outcome in the window's own message text.

While it runs, a terminal on standard error shows the stage and the bytes sent on one
line, in the words of the window's progress dialog, for example
  送信中… 6,720 / 20,001 バイト
Nothing of it is written when standard error is not a terminal.

Options:
  -q, --quiet          show no progress, also on a terminal
  --link-library PATH  send through the device link library at PATH (an absolute path),
                       else through the one $QUORVEL_LINK_LIBRARY names, else through
                       the built-in link

The built-in link's server socket is $QUORVEL_LINK_SOCKET, else
$XDG_RUNTIME_DIR/quorvel/link.sock, else /tmp/quorvel-<uid>/link.sock.

Ctrl+C stops the transfer as the window's 「中止」 does; once the device has the whole
image it is storing it, and the transfer waits for its answer. A second Ctrl+C ends the
program at once.

Exit status: 0 when the transfer completed (also when only its report could not be
written), 1 when it did not, 2 on a usage error.
)";

// --link-library has only a long name; quiet is both -q and --quiet.
inline constexpr int kLinkLibraryOption = kFirstLongOnlyOption;
inline constexpr int kQuietOption = 'q';
// link-library takes a PATH argument; quiet takes none.
inline constexpr Option kSendOptions[] = {{kLinkLibraryOption, "link-library", "a library PATH"},
                                          {kQuietOption, "quiet", nullptr}};

int runSend(const CommandLine& line);

}  // namespace tavenmori::cli
