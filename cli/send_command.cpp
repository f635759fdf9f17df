#include "send_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "printable_text.h"
#include "transfer/transfer_command.h"
#include "transfer/transfer_progress.h"
#include "upload/device_link_choice.h"

namespace tavenmori::cli {
namespace {

// Where the transfer has got, as the window's progress dialog tells it, on one line of the terminal that
// each change redraws in place; nothing when `shown` is false. The line is cleared before the outcome.
class ProgressLine : public TransferProgressControl {
  public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    ~ProgressLine() override { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void clear() {
        if (!drawn_.empty()) {
            draw("");
            drawn_.clear();
        }
    }

  protected:
    void progressed(const TransferProgress& progress) override {
        if (!shown_) {
            return;
        }
        using Stage = TransferProgress::Stage;
        const bool pastStopping = progress.stage == Stage::Storing || progress.stage == Stage::Finishing;
        std::string text =
            cancelRequested() && !pastStopping ? std::string(kStoppingText) : stageText(progress);
        if (progress.stage == Stage::Sending && progress.total > 0 && !cancelRequested()) {
            text += " " + byteCountText(progress.done, progress.total);
        }
        if (text != drawn_) {
            draw(text);
            drawn_ = std::move(text);
        }
    }

  private:
    // Back to the line's start, the text, then the rest of the line erased (ECMA-48's EL).
    static void draw(const std::string& text) { std::cerr << '\r' << text << "\x1b[K" << std::flush; }

    bool shown_;
    std::string drawn_;
};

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
    // The line is for a person watching: not for a log, a pipe or a script that asked for quiet.
    ProgressLine control(!line.has(kQuietOption) && ::isatty(STDERR_FILENO) == 1);
    const auto report = [&] {
        const InterruptCancels interrupt(control);
        return transferTimetables(list, WindowHandle{0}, *link, &control);
    }();
    control.clear();
    std::string text = report->message.text;
    std::replace(text.begin(), text.end(), '\r', '\n');
    // The texts hold file names and the device's reply: neither may drive the terminal.
    std::ostream& out = report->completed ? std::cout : std::cerr;
    out << printableLines(text) << printableLines(report->message.detail);
    return report->completed ? kExitSuccess : kExitRefused;
}

}  // namespace tavenmori::cli
