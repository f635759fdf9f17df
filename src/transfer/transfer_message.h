#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversion/timetable_error.h"
#include "conversion/timetable_list_check.h"
#include "upload/upload_outcome.h"

namespace tavenmori {

// The application's title, which is also the default title of its message boxes.
inline constexpr char kApplicationTitle[] = "Tavenmori";

// One message box of the transfer: its text (UTF-8; line breaks are CR, 0x0D), title and icon, and its
// detail (lines separated by LF): what happened in plain words, whether the device still holds its
// previous timetable, and what to do next.
struct TransferMessage {
    // Information: the transfer ended as the person wanted. Warning: nothing is wrong, but the list or the
    // moment does not suit (too large; the link in use). Error: a timetable, the link or the device failed.
    enum class Icon { None, Information, Warning, Error };

    std::string text;
    std::string title = kApplicationTitle;
    Icon icon = Icon::None;
    std::string detail;

    bool operator==(const TransferMessage&) const = default;
};

// What an upload's message tells beside its outcome.
struct UploadContext {
    std::size_t fileCount = 0;
    std::size_t imageBytes = 0;
    std::string endpoint{};               // where the link looked for its server; empty when it cannot tell
    std::vector<ReadWarning> warnings{};  // about the files in the image, in list order
};

// The reason with the line it is on, as «2行目: reason», or the reason alone for a whole-file problem.
std::string placedReason(const TimetableError& error);

// A timetable that cannot be sent: malformed, unreadable or over a limit. The detail names it, then every
// problem that `others`, the check of the other listed files, knows: each file that does not read, and
// by how many bytes the files that read are too large for the image.
TransferMessage timetableErrorMessage(const TimetableError& error, const ListCheck& others = {});

// A list whose files read but that is too large for the image, as `list`, the check of every listed file,
// measures it: by how many bytes, naming no file but those that are at fault by themselves.
TransferMessage listTooLargeMessage(const ListCheck& list);

TransferMessage uploadMessage(const UploadOutcome& outcome, const UploadContext& context);

}  // namespace tavenmori
