#include "transfer/transfer_command.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "conversion/packed_timetables.h"
#include "conversion/timetable_list_check.h"
#include "upload/upload_sequence.h"

namespace tavenmori {

namespace {

// Why the list made no image, with every other problem the list check finds in it, so that one round of
// fixing is enough; nothing when a cancel stops the check. `first` is what stopped the transfer: a file at
// fault, or the image grown too large with files that all read.
std::optional<TransferReport> problemsReport(std::span<const std::string> paths, const TimetableError& first,
                                             TransferControl* control) {
    const auto proceed = [control] { return control == nullptr || !control->cancelRequested(); };
    if (first.code == TimetableErrorCode::ImageTooLarge) {
        ListCheck list = checkTimetables(paths, proceed);
        if (!proceed()) {
            return std::nullopt;
        }
        // A file that shrank since it was packed cannot make the list fit: it was too large as sent.
        list.imageBytes = std::max(list.imageBytes, static_cast<std::size_t>(first.value));
        return TransferReport{listTooLargeMessage(list), false};
    }
    const auto failed = std::find(paths.begin(), paths.end(), first.path);
    std::vector<std::string> others(paths.begin(), failed);
    others.insert(others.end(), failed == paths.end() ? failed : std::next(failed), paths.end());
    const ListCheck checked = checkTimetables(others, proceed);
    if (!proceed()) {
        return std::nullopt;
    }
    return TransferReport{
        timetableErrorMessage(first, checked), false,
        failed == paths.end()
            ? std::nullopt
            : std::optional(static_cast<std::size_t>(std::distance(paths.begin(), failed)))};
}

}  // namespace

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
        std::optional<TransferReport> problems =
            problemsReport(paths, packed.error().errors.front(), control);
        return problems ? std::move(problems)
                        : transferEndedEarly(UploadOutcome::Kind::Cancelled, list.size(), link);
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
