#include "conversion/timetable_list_check.h"

#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"

namespace tavenmori {

namespace {

// A file's section does not depend on where it sits in the image, so the image of the file alone measures
// it: that image less its final zero byte.
FileCheck checkTimetable(const std::string& path) {
    Result<CheckedTimetable, TimetableError> file = TimetableReader::readChecked(path);
    if (!file) {
        return {.error = file.error()};
    }
    const Result<TimetableImage, BuildError> image =
        TimetableImageBuilder::build(std::span(&file.value().data, 1));
    if (image) {
        return {.imageBytes = image.value().length - kFinalZeroBytes,
                .warnings = std::move(file.value().warnings)};
    }
    const BuildError& error = image.error();
    if (error.code == BuildErrorCode::ImageTooLarge) {
        // Too large for any list, but still counted, so that the total says by how much.
        return {.imageBytes = error.imageBytes - kFinalZeroBytes,
                .error = asTimetableError(error, path),
                .warnings = std::move(file.value().warnings)};
    }
    return {.error = asTimetableError(error, path)};
}

}  // namespace

bool ListCheck::fits() const {
    return imageBytes <= kImageCapacity;
}

ListCheck checkTimetables(std::span<const std::string> paths, std::stop_token stop) {
    return checkTimetables(paths, [&stop] { return !stop.stop_requested(); });
}

ListCheck checkTimetables(std::span<const std::string> paths, const std::function<bool()>& proceed) {
    ListCheck check;
    check.files.reserve(paths.size());
    std::size_t sections = 0;
    for (const std::string& path : paths) {
        if (!proceed()) {
            break;
        }
        FileCheck file = checkTimetable(path);
        sections += file.imageBytes;
        check.files.push_back(std::move(file));
    }
    check.imageBytes = sections == 0 ? 0 : sections + kFinalZeroBytes;
    return check;
}

}  // namespace tavenmori
