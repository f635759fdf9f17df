#pragma once

#include <string>

#include "conversion/read_error.h"
#include "upload/upload_outcome.h"

namespace tavenmori {

// The application's title, which is also the default title of its message boxes.
inline constexpr char kApplicationTitle[] = "Tavenmori";

// One message box of the transfer: its text (UTF-8; line breaks are CR, 0x0D), title and icon, and an
// optional detail that says which file, which line and what is wrong.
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

}  // namespace tavenmori
