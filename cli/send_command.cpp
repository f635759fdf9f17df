#include "send_command.h"

#include <algorithm>
#include <iostream>

#include "ui/transfer_command.h"
#include "upload/socket_device_link.h"

namespace tavenmori::cli {

int runSend(Arguments arguments) {
    TransferList list;
    bool endOfOptions = false;
    for (const std::string& argument : arguments) {
        if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument.front() == '-') {
            return usageError("send", "unknown option '" + argument + "'");
        } else {
            list.push_back({argument, ""});
        }
    }
    if (list.empty()) {
        return usageError("send", "no timetable files given");
    }

    SocketDeviceLink link;
    const auto report = TransferCommand::transfer(list, WindowHandle{0}, link);
    std::string text = report->message.text;
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::ostream& out = report->completed ? std::cout : std::cerr;
    out << text << '\n';
    if (!report->message.detail.empty()) {
        out << report->message.detail << '\n';
    }
    return report->completed ? kExitSuccess : kExitRefused;
}

}  // namespace tavenmori::cli
