#include "transfer/transfer_command.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/packed_timetables.h"
#include "upload/upload_sequence.h"

namespace tavenmori {

std::optional<TransferReport> transferTimetables(const TransferList& list, WindowHandle window,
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
        return transferEndedEarly(UploadOutcome::Kind::Cancelled, list.size(), link);
    }
    if (!packed) {
        const TimetableError& error = packed.error().errors.front();
        const auto failed = std::find(paths.begin(), paths.end(), error.path);
        return TransferReport{timetableErrorMessage(error), false,
                              static_cast<std::size_t>(std::distance(paths.begin(), failed))};
    }
    const TimetableImage& image = packed.value().image;
    const UploadOutcome outcome = UploadSequence::run(image, image.length, window, link, control);
    const UploadContext context{list.size(), image.length, link.endpoint(), packed.value().warnings};
    return TransferReport{uploadMessage(outcome, context), outcome.kind == UploadOutcome::Kind::Completed};
}

TransferReport transferEndedEarly(UploadOutcome::Kind kind, std::size_t files, const DeviceLink& link) {
    return TransferReport{uploadMessage({kind, 0, {}}, {files, 0, link.endpoint()}), false};
}

}  // namespace tavenmori
