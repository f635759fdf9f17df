#include "send_command.h"

#include <signal.h>

#include <algorithm>
#include <iostream>

#include "printable_text.h"
#include "transfer/transfer_command.h"
#include "upload/device_link_choice.h"

namespace tavenmori::cli {
namespace {

// The transfer that the first Ctrl+C stops, as 「中止」 does; the handler then gives way to the default,
// so that a second one ends the program at once.
TransferControl* interruptible = nullptr;

extern "C" void cancelOnInterrupt(int /*signal*/) {
    if (interruptible != nullptr) {
        interruptible->requestCancel();
    }
}

class InterruptCancels {
  public:
    explicit InterruptCancels(TransferControl& control) {
        interruptible = &control;
        struct sigaction action {};
        action.sa_handler = cancelOnInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptCancels() {
        ::sigaction(SIGINT, &previous_, nullptr);
        interruptible = nullptr;
    }
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    struct sigaction previous_ {};
};

}  // namespace

int runSend(const CommandLine& line) {
    if (line.operands.empty()) {
        return usageError("send", kNoTimetableFiles);
    }
    TransferList list;
    for (const std::string& file : line.operands) {
        list.push_back(TransferEntry::atPath(file));
    }

    const auto link = chooseDeviceLink(
        line.has(kLinkLibraryOption) ? std::optional(line.options.at(kLinkLibraryOption)) : std::nullopt);
    TransferControl control;
    const auto report = [&] {
        const InterruptCancels interrupt(control);
        return transferTimetables(list, WindowHandle{0}, *link, &control);
    }();
    std::string text = report->message.text;
    std::replace(text.begin(), text.end(), '\r', '\n');
    // The texts hold file names and the device's reply: neither may drive the terminal.
    std::ostream& out = report->completed ? std::cout : std::cerr;
    out << printableLines(text) << printableLines(report->message.detail);
    return report->completed ? kExitSuccess : kExitRefused;
}

}  // namespace tavenmori::cli
