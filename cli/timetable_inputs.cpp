#include "timetable_inputs.h"

#include "printable_text.h"
#include "transfer/packed_timetables.h"

namespace tavenmori::cli {

namespace {

std::size_t report(const std::vector<ReadWarning>& warnings, std::ostream& problems) {
    for (const ReadWarning& warning : warnings) {
        problems << printable(describe(warning)) << '\n';
    }
    return warnings.size();
}

}  // namespace

ReportedImage packOrReport(std::span<const std::string> paths, std::ostream& problems) {
    auto packed = packTimetables(paths, ReadErrors::ReportAll);
    if (!packed) {
        for (const ReadError& error : packed.error().errors) {
            problems << printable(describe(error)) << '\n';
        }
        return {.warnings = report(packed.error().warnings, problems)};
    }
    const std::size_t warnings = report(packed.value().warnings, problems);
    return {.image = std::move(packed).value().image, .warnings = warnings};
}

}  // namespace tavenmori::cli
