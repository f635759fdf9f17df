/*
 * Reads a whole timetable file into memory so that the bytes returned all come from one state of
 * the file. readTimetableFileContent opens the path once and runs readOnce on that descriptor up
 * to kReadAttempts times. Each pass takes fstat before and after reading the file from offset 0 in
 * chunks, and reports the pass as changed when size or modification time moved or the byte count
 * disagrees with the final size. An error in any pass ends the attempts at once; only repeated
 * changed passes lead to ChangedWhileRead.
 */
#include "conversion/timetable_file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "conversion/timetable_records.h"
#include "system/file_descriptor.h"

namespace tavenmori {

namespace {

// Number of full passes tried; if the file is still changing after the fourth pass, the caller
// gets ChangedWhileRead instead of content.
constexpr int kReadAttempts = 4;

Failure<ReadError> wholeFileProblem(ReadErrorCode code, const std::string& path, int systemError = 0) {
    return Failure{ReadError{.code = code, .path = path, .systemError = systemError}};
}

// Holding still means the same size and the same modification time down to the nanosecond; no
// other stat field is compared.
bool sameState(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// One pass over the file from its start; `changed` tells whether the file held still meanwhile.
Result<std::string, ReadError> readOnce(int file, const std::string& path, const BetweenReads& betweenReads,
                                        bool& changed) {
    struct stat before {};
    if (::fstat(file, &before) != 0) {
        return wholeFileProblem(ReadErrorCode::CannotRead, path, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        return wholeFileProblem(ReadErrorCode::NotRegularFile, path);
    }
    // The size is refused before any byte is read, so an oversized file costs one fstat, not a
    // read.
    if (static_cast<std::uintmax_t>(before.st_size) > kMaxTimetableFileBytes) {
        return wholeFileProblem(ReadErrorCode::FileTooLarge, path);
    }
    std::string content;
    // The stat size is only a capacity hint; the loop below still reads until end of file, so
    // growth during the read is still caught.
    content.reserve(static_cast<std::size_t>(before.st_size));
    char buffer[65536];
    // pread takes an explicit offset, so every pass starts at byte 0 whatever an earlier pass on
    // the same descriptor read.
    for (off_t offset = 0;;) {
        // One byte past the bound tells a file that has grown beyond it.
        const std::size_t wanted = std::min(sizeof buffer, kMaxTimetableFileBytes + 1 - content.size());
        const ssize_t count = ::pread(file, buffer, wanted, offset);
        // An interrupted read is retried at the same offset without calling betweenReads, so the
        // hook runs once per completed read.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return wholeFileProblem(ReadErrorCode::CannotRead, path, errno);
        }
        // Runs after each completed read, including the final zero-length one that ends the loop.
        if (betweenReads) {
            betweenReads();
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        offset += count;
        if (content.size() > kMaxTimetableFileBytes) {
            return wholeFileProblem(ReadErrorCode::FileTooLarge, path);
        }
    }
    struct stat after {};
    if (::fstat(file, &after) != 0) {
        return wholeFileProblem(ReadErrorCode::CannotRead, path, errno);
    }
    // Example: both stats say 100 bytes with equal times, but 120 bytes were read; the count
    // mismatch still marks the pass as changed.
    changed = !sameState(before, after) || content.size() != static_cast<std::uintmax_t>(after.st_size);
    return content;
}

}  // namespace

Result<std::string, ReadError> readTimetableFileContent(const std::string& path,
                                                        const BetweenReads& betweenReads) {
    const system::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return wholeFileProblem(ReadErrorCode::CannotOpen, path, errno);
    }
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        bool changed = false;
        auto content = readOnce(file.get(), path, betweenReads, changed);
        // A failed pass is returned at once without retrying; a pass that saw no change is the
        // answer.
        if (!content || !changed) {
            return content;
        }
    }
    return wholeFileProblem(ReadErrorCode::ChangedWhileRead, path);
}

}  // namespace tavenmori
