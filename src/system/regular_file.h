#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

namespace tavenmori::system {

enum class FileReadProblem { CannotOpen, CannotRead, NotRegularFile, TooLarge };

struct FileReadError {
    FileReadProblem problem = FileReadProblem::CannotOpen;
    int error = 0;  // errno for CannotOpen and CannotRead
};

// The bytes of the regular file at `path` (links followed), at most `maxBytes` of them. Whatever the path
// names, this neither blocks (a FIFO) nor reads without end (a device, a file that grows while it is read).
Result<std::string, FileReadError> readRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace tavenmori::system
