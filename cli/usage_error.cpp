/*
 * Prints one command's usage error to standard error, with a hint to that command's help, and
 * returns the usage exit code.
 */
#include <iostream>

#include "command.h"
#include "printable_text.h"

namespace tavenmori::cli {

int usageError(std::string_view command, std::string_view message) {
    std::cerr << kProgramName << ' ' << command << ": " << printable(message) << '\n'
              << "Try '" << kProgramName << " help " << command << "'.\n";
    return kExitUsage;
}

}  // namespace tavenmori::cli
