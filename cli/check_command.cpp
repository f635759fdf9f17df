#include "check_command.h"

#include <iostream>
#include <optional>

#include "timetable_inputs.h"

namespace tavenmori::cli {

int runCheck(const CommandLine& line) {
    if (line.operands.empty()) {
        return usageError("check", kNoTimetableFiles);
    }
    const std::optional<TimetableImage> image = packOrReport(line.operands, std::cout);
    if (!image) {
        return kExitRefused;
    }
    std::cout << image->length << " / " << kImageCapacity << " bytes\n";
    return kExitSuccess;
}

}  // namespace tavenmori::cli
