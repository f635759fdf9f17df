#pragma once

#include <span>
#include <string>

#include "conversion/read_error.h"
#include "upload/upload_outcome.h"

namespace tavenmori {

// The application's title, which is also the default title of its message boxes.
inline constexpr char kApplicationTitle[] = "Tavenmori";

// One message box of the transfer: its text (UTF-8; line breaks are CR, 0x0D), title and icon, and an
// optional detail (lines end in LF) that says which file, which line and what is wrong, or after a
// completed transfer which of the files sent deserve a look.
struct TransferMessage {
    enum class Icon { None, Error };

    std::string text;
    std::string title = kApplicationTitle;
    Icon icon = Icon::None;
    std::string detail;

    bool operator==(const TransferMessage&) const = default;
};

// A timetable that cannot be sent: malformed, unreadable, over a limit, or too large for the image.
TransferMessage timetableErrorMessage(const ReadError& error);

TransferMessage uploadMessage(const UploadOutcome& outcome);

// The warnings about files that were sent, one line each ("path: 警告: reason"), for a message's detail.
std::string warningDetail(std::span<const ReadWarning> warnings);

}  // namespace tavenmori
