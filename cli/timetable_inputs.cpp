#include "timetable_inputs.h"

#include "printable_text.h"
#include "transfer/packed_timetables.h"

namespace tavenmori::cli {

std::optional<TimetableImage> packOrReport(std::span<const std::string> paths, std::ostream& problems) {
    auto packed = packTimetables(paths, ReadErrors::ReportAll);
    if (!packed) {
        for (const ReadError& error : packed.error()) {
            problems << printable(describe(error)) << '\n';
        }
        return std::nullopt;
    }
    for (const ReadWarning& warning : packed.value().warnings) {
        problems << printable(describe(warning)) << '\n';
    }
    return std::move(packed).value().image;
}

}  // namespace tavenmori::cli
