#include <iostream>

#include "command.h"

namespace tavenmori::cli {

int usageError(std::string_view command, std::string_view message) {
    std::cerr << kProgramName << ' ' << command << ": " << message << '\n'
              << "Try '" << kProgramName << " help " << command << "'.\n";
    return kExitUsage;
}

Result<std::vector<std::string>, int> fileArguments(std::string_view command, Arguments arguments) {
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (const std::string& argument : arguments) {
        if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument.front() == '-') {
            return Failure{usageError(command, "unknown option '" + argument + "'")};
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) {
        return Failure{usageError(command, "no timetable files given")};
    }
    return files;
}

}  // namespace tavenmori::cli
