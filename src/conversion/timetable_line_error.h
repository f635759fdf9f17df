#pragma once

#include <string>

namespace tavenmori {

// Why one line cannot be read: a reason in Japanese (UTF-8). The reader adds the file and the line.
struct LineError {
    std::string reason;
};

}  // namespace tavenmori
