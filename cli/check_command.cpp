#include "check_command.h"

#include <iostream>
#include <vector>

#include "timetable_inputs.h"

namespace tavenmori::cli {

int runCheck(Arguments arguments) {
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (const std::string& argument : arguments) {
        if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument.front() == '-') {
            return usageError("check", "unknown option '" + argument + "'");
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) {
        return usageError("check", "no timetable files given");
    }

    const PackedTimetables packed = packTimetables(files);
    for (const std::string& problem : packed.problems) {
        std::cout << problem << '\n';
    }
    if (!packed.image) {
        return kExitRefused;
    }
    std::cout << packed.image->length << " / " << kImageCapacity << " bytes\n";
    return kExitSuccess;
}

}  // namespace tavenmori::cli
