#pragma once

#include <string>

namespace tavenmori {

// Why a timetable file cannot be sent: which file, which line (1-based; 0 for the whole file)
// and a reason in Japanese (UTF-8) that tells the user what to fix.
struct ReadError {
    std::string path;
    int line = 0;
    std::string reason;

    bool operator==(const ReadError&) const = default;
};

// "path:line: reason", or "path: reason" for a whole-file problem.
std::string describe(const ReadError& error);

}  // namespace tavenmori
