#include "timetable_inputs.h"

#include "conversion/read_error.h"
#include "conversion/timetable_reader.h"

namespace tavenmori::cli {

PackedTimetables packTimetables(Arguments paths) {
    PackedTimetables packed;
    std::vector<TimetableFileData> files;
    for (const std::string& path : paths) {
        Result<TimetableFileData, ReadError> file = TimetableReader::read(path);
        if (file) {
            files.push_back(std::move(file).value());
        } else {
            packed.problems.push_back(describe(file.error()));
        }
    }
    if (!packed.problems.empty()) {
        return packed;
    }
    Result<TimetableImage, BuildError> image = TimetableImageBuilder::build(files);
    if (!image) {
        const BuildError& error = image.error();
        const std::string path = error.fileIndex < paths.size() ? paths[error.fileIndex] : std::string();
        packed.problems.push_back(describe(asReadError(error, path)));
        return packed;
    }
    packed.image = std::move(image).value();
    return packed;
}

}  // namespace tavenmori::cli
