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
                                                        DeviceLink& link) {
    if (list.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const TransferEntry& entry : list) {
        paths.push_back(entry.path());
    }
    const auto packed = packTimetables(paths, ReadErrors::StopAtFirst);
    if (!packed) {
        return TransferReport{timetableErrorMessage(packed.error().front()), false};
    }
    const TimetableImage& image = packed.value().image;
    const UploadOutcome outcome = UploadSequence::run(image, image.length, window, link);
    const UploadContext context{list.size(), image.length, link.endpoint(), packed.value().warnings};
    return TransferReport{uploadMessage(outcome, context), outcome.kind == UploadOutcome::Kind::Completed};
}

}  // namespace tavenmori
