/*
 * Packs timetable files into an image while collecting every read error, and prints each error and
 * warning on the given stream. The warnings are returned along with the image, or alone when
 * packing fails.
 */
#include "timetable_inputs.h"

#include "conversion/packed_timetables.h"
#include "printable_text.h"

namespace tavenmori::cli {

namespace {

// Prints each warning on its own line and returns the same list so the caller can keep it.
std::vector<ReadWarning> report(const std::vector<ReadWarning>& warnings, std::ostream& problems) {
    for (const ReadWarning& warning : warnings) {
        problems << printable(describe(warning)) << '\n';
    }
    return warnings;
}

}  // namespace

ReportedImage packOrReport(std::span<const std::string> paths, std::ostream& problems) {
    // ReportAll asks packTimetables for all read errors rather than stopping at the first one.
    auto packed = packTimetables(paths, ReadErrors::ReportAll);
    if (!packed) {
        for (const TimetableError& error : packed.error().errors) {
            problems << printable(describe(error)) << '\n';
        }
        // On failure the errors are printed before the warnings, and the result holds no image.
        return {.warnings = report(packed.error().warnings, problems)};
    }
    std::vector<ReadWarning> warnings = report(packed.value().warnings, problems);
    return {.image = std::move(packed).value().image, .warnings = std::move(warnings)};
}

}  // namespace tavenmori::cli
