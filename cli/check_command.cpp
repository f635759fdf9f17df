#include "check_command.h"

#include <iostream>
#include <vector>

#include "timetable_inputs.h"

namespace tavenmori::cli {

int runCheck(Arguments arguments) {
    const auto files = fileArguments("check", arguments);
    if (!files) {
        return files.error();
    }

    const PackedTimetables packed = packTimetables(files.value());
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
