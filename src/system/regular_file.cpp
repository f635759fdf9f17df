/*
 * Reads a whole regular file into a string under a byte limit, refusing other kinds of file and
 * reporting which step failed.
 */
#include "system/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "system/file_descriptor.h"

namespace tavenmori::system {

Result<std::string, FileReadError> readRegularFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type check below then
    // refuses it.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return Failure{FileReadError{FileReadProblem::CannotOpen, errno}};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return Failure{FileReadError{FileReadProblem::CannotRead, errno}};
    }
    if (!S_ISREG(status.st_mode)) {
        return Failure{FileReadError{FileReadProblem::NotRegularFile}};
    }
    // The size from fstat refuses an oversized file before any read; the loop still checks,
    // because the file may grow while it is read.
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return Failure{FileReadError{FileReadProblem::TooLarge}};
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the bound tells a file that has grown beyond it.
        const std::size_t wanted = std::min(sizeof buffer, maxBytes + 1 - content.size());
        // With maxBytes 10 and 8 bytes read so far, at most 3 more are asked for, so a total of 11
        // marks the file too large.
        const ssize_t count = ::read(file.get(), buffer, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Failure{FileReadError{FileReadProblem::CannotRead, errno}};
        }
        // End of file with the content within the bound gives the result.
        if (count == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        if (content.size() > maxBytes) {
            return Failure{FileReadError{FileReadProblem::TooLarge}};
        }
    }
}

}  // namespace tavenmori::system
