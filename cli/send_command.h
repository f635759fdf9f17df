#pragma once

#include "command.h"

namespace tavenmori::cli {

inline constexpr std::string_view kSendSummary = "read, pack and upload timetable files to the device";
inline constexpr std::string_view kSendUsage = R"(Usage: tavenmori-cli send [--link-library PATH] FILE...

Reads the timetable FILEs in order (stopping at the first bad one), packs them into one
image and uploads it through the device link, exactly as the window's transfer button
does. Prints the outcome in the window's own message text.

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

inline constexpr int kLinkLibraryOption = kFirstLongOnlyOption;
inline constexpr Option kSendOptions[] = {{kLinkLibraryOption, "link-library", "a library PATH"}};

int runSend(const CommandLine& line);

}  // namespace tavenmori::cli
