#include "timetable_inputs.h"

#include "transfer/packed_timetables.h"

namespace tavenmori::cli {

std::optional<TimetableImage> packOrReport(std::span<const std::string> paths, std::ostream& problems) {
    Result<TimetableImage, std::vector<ReadError>> image = packTimetables(paths, ReadErrors::ReportAll);
    if (!image) {
        for (const ReadError& error : image.error()) {
            problems << describe(error) << '\n';
        }
        return std::nullopt;
    }
    return std::move(image).value();
}

}  // namespace tavenmori::cli
