/*
 * Reads each listed timetable file, builds one transfer image from all of them, and uploads that
 * image through the device link. run shows the report's message, and transfer returns no report
 * for an empty list. Otherwise the report carries the first read, build or upload message, and its
 * flag is true only when the upload completes.
 */
#include "ui/transfer_command.h"

#include <vector>

#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"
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
    std::vector<TimetableFileData> files;
    files.reserve(list.size());
    for (const TransferEntry& entry : list) {
        auto file = TimetableReader::read(entry.path());
        if (!file) {
            // The first file that fails to read ends the transfer, and the files after it are
            // never read.
            return TransferReport{timetableErrorMessage(file.error()), false};
        }
        files.push_back(std::move(file).value());
    }
    auto image = TimetableImageBuilder::build(files);
    if (!image) {
        const BuildError& error = image.error();
        // The build error names a file by its index in the list, so that entry's path is looked up
        // and the message is worded as a read error of that file.
        return TransferReport{timetableErrorMessage(asReadError(error, list.at(error.fileIndex).path())),
                              false};
    }
    const UploadOutcome outcome = UploadSequence::run(image.value(), image.value().length, window, link);
    return TransferReport{uploadMessage(outcome), outcome.kind == UploadOutcome::Kind::Completed};
}

}  // namespace tavenmori
