/*
 * Reads a list of timetable files in order and builds one image from them. It gathers warnings
 * from each file that reads and errors from each that does not. After the first error, ReportAll
 * keeps reading later files for their errors and warnings, but no longer keeps them for building.
 */
#include "transfer/packed_timetables.h"

#include <iterator>

#include "conversion/timetable_reader.h"

namespace tavenmori {

Result<PackedTimetables, PackFailure> packTimetables(std::span<const std::string> paths,
                                                     ReadErrors readErrors, const ProceedToFile& proceed) {
    std::vector<TimetableFileData> files;
    files.reserve(paths.size());
    PackFailure problems;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (proceed && !proceed(index)) {
            return Failure{std::move(problems)};
        }
        const std::string& path = paths[index];
        Result<CheckedTimetable, ReadError> file = TimetableReader::readChecked(path);
        if (!file) {
            problems.errors.push_back(file.error());
            if (readErrors == ReadErrors::StopAtFirst) {
                break;
            }
            continue;
        }
        std::vector<ReadWarning>& warnings = file.value().warnings;
        problems.warnings.insert(problems.warnings.end(), std::make_move_iterator(warnings.begin()),
                                 std::make_move_iterator(warnings.end()));
        // Files after the first failure are not kept, since no image will be built from them.
        if (problems.errors.empty()) {
            files.push_back(std::move(file.value().data));
        }
    }
    if (!problems.errors.empty()) {
        return Failure{std::move(problems)};
    }
    Result<TimetableImage, BuildError> image = TimetableImageBuilder::build(files);
    if (!image) {
        const BuildError& error = image.error();
        // An index outside the list gives an empty path rather than a read past the end.
        const std::string path = error.fileIndex < paths.size() ? paths[error.fileIndex] : std::string();
        problems.errors.push_back(asReadError(error, path));
        return Failure{std::move(problems)};
    }
    return PackedTimetables{std::move(image).value(), std::move(problems.warnings)};
}

}  // namespace tavenmori
