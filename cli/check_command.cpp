/*
 * Runs the check sub-command: it packs the given timetable files, reports on standard output and
 * returns the exit status.
 */
#include "check_command.h"

#include <iostream>
#include <optional>

#include "timetable_inputs.h"

namespace tavenmori::cli {

int runCheck(const CommandLine& line) {
    if (line.operands.empty()) {
        return usageError("check", kNoTimetableFiles);
    }
    const ReportedImage reported = packOrReport(line.operands, std::cout);
    if (!reported.image) {
        return kExitRefused;
    }
    std::cout << reported.image->length << " / " << kImageCapacity << " bytes\n";
    // Warnings alone fail the check only under --strict; otherwise any image that was built means
    // success.
    return line.has(kStrictOption) && !reported.warnings.empty() ? kExitRefused : kExitSuccess;
}

}  // namespace tavenmori::cli
