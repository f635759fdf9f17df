#include "transfer/transfer_command.h"

#include <string>
#include <vector>

#include "transfer/packed_timetables.h"
#include "upload/upload_sequence.h"

namespace tavenmori {

void TransferCommand::run(const TransferList& list, WindowHandle window) {
    if (auto report = transfer(list, window, link_)) {
        messages_.show(report->message);
    }
}

std::optional<TransferReport> TransferCommand::transfer(const TransferList& list, WindowHandle window,
                                                        DeviceLink& link, TransferControl* control) {
    if (list.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const TransferEntry& entry : list) {
        paths.push_back(entry.path());
    }
    bool cancelled = false;
    const auto packed = packTimetables(paths, ReadErrors::StopAtFirst, [&](std::size_t index) {
        if (control == nullptr) {
            return true;
        }
        control->reading(index + 1, paths.size());
        cancelled = control->cancelRequested();
        return !cancelled;
    });
    if (cancelled) {
        return TransferReport{uploadMessage({UploadOutcome::Kind::Cancelled, 0, {}}), false};
    }
    if (!packed) {
        return TransferReport{timetableErrorMessage(packed.error().front()), false};
    }
    const TimetableImage& image = packed.value().image;
    const UploadOutcome outcome = UploadSequence::run(image, image.length, window, link, control);
    const bool completed = outcome.kind == UploadOutcome::Kind::Completed;
    TransferMessage message = uploadMessage(outcome);
    if (completed) {
        // What was sent may not be what the user meant: say so beside the outcome.
        message.detail = warningDetail(packed.value().warnings);
    }
    return TransferReport{std::move(message), completed};
}

}  // namespace tavenmori
