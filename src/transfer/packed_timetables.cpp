#include "transfer/packed_timetables.h"

#include "conversion/timetable_reader.h"

namespace tavenmori {

Result<PackedTimetables, std::vector<ReadError>> packTimetables(std::span<const std::string> paths,
                                                                ReadErrors readErrors,
                                                                const ProceedToFile& proceed) {
    std::vector<TimetableFileData> files;
    files.reserve(paths.size());
    std::vector<ReadError> errors;
    std::vector<ReadWarning> warnings;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (proceed && !proceed(index)) {
            return Failure{std::move(errors)};
        }
        const std::string& path = paths[index];
        Result<TimetableFileData, ReadError> file = TimetableReader::read(path);
        if (!file) {
            errors.push_back(file.error());
            if (readErrors == ReadErrors::StopAtFirst) {
                break;
            }
        } else if (errors.empty()) {
            if (!hasDepartures(file.value())) {
                warnings.push_back({ReadWarningCode::NoDepartures, path});
            }
            files.push_back(std::move(file).value());
        }
    }
    if (!errors.empty()) {
        return Failure{std::move(errors)};
    }
    Result<TimetableImage, BuildError> image = TimetableImageBuilder::build(files);
    if (!image) {
        const BuildError& error = image.error();
        const std::string path = error.fileIndex < paths.size() ? paths[error.fileIndex] : std::string();
        return Failure{std::vector<ReadError>{asReadError(error, path)}};
    }
    return PackedTimetables{std::move(image).value(), std::move(warnings)};
}

}  // namespace tavenmori
