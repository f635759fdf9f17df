#include "send_command.h"

#include <algorithm>
#include <iostream>

#include "transfer/transfer_command.h"
#include "upload/socket_device_link.h"

namespace tavenmori::cli {

int runSend(Arguments arguments) {
    const auto files = fileArguments("send", arguments);
    if (!files) {
        return files.error();
    }
    TransferList list;
    for (const std::string& file : files.value()) {
        list.push_back({file, ""});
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
