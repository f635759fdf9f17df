#include "send_command.h"

#include <algorithm>
#include <iostream>

#include "printable_text.h"
#include "transfer/transfer_command.h"
#include "upload/device_link_choice.h"

namespace tavenmori::cli {

int runSend(const CommandLine& line) {
    if (line.operands.empty()) {
        return usageError("send", kNoTimetableFiles);
    }
    TransferList list;
    for (const std::string& file : line.operands) {
        list.push_back({file, ""});
    }

    const auto link = chooseDeviceLink(
        line.has(kLinkLibraryOption) ? std::optional(line.options.at(kLinkLibraryOption)) : std::nullopt);
    const auto report = TransferCommand::transfer(list, WindowHandle{0}, *link);
    std::string text = report->message.text;
    std::replace(text.begin(), text.end(), '\r', '\n');
    // The texts hold file names and the device's reply: neither may drive the terminal.
    std::ostream& out = report->completed ? std::cout : std::cerr;
    out << printableLines(text) << printableLines(report->message.detail);
    return report->completed ? kExitSuccess : kExitRefused;
}

}  // namespace tavenmori::cli
