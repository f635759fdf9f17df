#include "conversion/timetable_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>

#include "conversion/timetable_line.h"
#include "conversion/timetable_line_kind.h"
#include "conversion/timetable_line_records.h"
#include "conversion/timetable_text_encoding.h"
#include "conversion/timetable_time_line.h"
#include "system/file_descriptor.h"

namespace tavenmori {

namespace {

// The file's tables while they are read. The packed size of the current block is kept as it grows, so
// that a long block is not measured again for every line.
struct FileInProgress {
    TimetableFileData data;
    std::size_t currentBlockSize = packedSize(DayBlock{});
};

std::optional<ReadError> addDepartures(const TimetableLine& line, FileInProgress& file) {
    std::vector<Departure>& departures = file.data.blocks.back().departures;
    const std::size_t first = departures.size();
    if (auto problem = readDepartures(line, departures)) {
        return problem;
    }
    for (std::size_t index = first; index < departures.size(); ++index) {
        file.currentBlockSize += packedSize(departures[index]);
    }
    if (file.currentBlockSize > kMaxBlockPackedBytes) {
        return ReadError{.code = ReadErrorCode::BlockTooLarge,
                         .value = static_cast<long long>(file.currentBlockSize)};
    }
    return std::nullopt;
}

// Reads one line into the file's tables; the current block is always the last one. A problem leaves the
// path and the line to the caller.
std::optional<ReadError> readLine(const TimetableLine& line, FileInProgress& file) {
    TimetableFileData& data = file.data;
    switch (classifyLine(line)) {
        case LineKind::Ignored:
            return std::nullopt;
        case LineKind::Title:
            data.blocks.back().title = readTitle(line);
            return std::nullopt;
        case LineKind::Letter:
            if (data.letters.size() == kMaxLetterRecords) {
                return ReadError{.code = ReadErrorCode::TooManyLetters};
            }
            data.letters.push_back(readLetterRecord(line));
            return std::nullopt;
        case LineKind::Dollar: {
            if (data.dollars.size() == kMaxDollarRecords) {
                return ReadError{.code = ReadErrorCode::TooManyDollars};
            }
            auto record = readDollarRecord(line);
            if (!record) {
                return record.error();
            }
            data.dollars.push_back(record.value());
            return std::nullopt;
        }
        case LineKind::DayHeader:
            if (data.blocks.size() == kMaxDayBlocks) {
                return ReadError{.code = ReadErrorCode::TooManyDayHeaders};
            }
            data.blocks.push_back(DayBlock{readDayMask(line), {}, {}});
            file.currentBlockSize = packedSize(data.blocks.back());
            return std::nullopt;
        case LineKind::Time:
            return addDepartures(line, file);
    }
    return std::nullopt;
}

ReadError withPlace(ReadError error, const std::string& path, int line) {
    error.path = path;
    error.line = line;
    return error;
}

Failure<ReadError> wholeFileProblem(ReadErrorCode code, const std::string& path, int systemError = 0) {
    return Failure{ReadError{.code = code, .path = path, .systemError = systemError}};
}

// The file's bytes. Whatever the path names, this neither blocks (a FIFO) nor reads without end (a device,
// a file that grows while it is read).
Result<std::string, ReadError> readContent(const std::string& path) {
    const system::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return wholeFileProblem(ReadErrorCode::CannotOpen, path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return wholeFileProblem(ReadErrorCode::CannotRead, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return wholeFileProblem(ReadErrorCode::NotRegularFile, path);
    }
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxTimetableFileBytes) {
        return wholeFileProblem(ReadErrorCode::FileTooLarge, path);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the bound tells a file that has grown beyond it.
        const std::size_t wanted = std::min(sizeof buffer, kMaxTimetableFileBytes + 1 - content.size());
        const ssize_t count = ::read(file.get(), buffer, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return wholeFileProblem(ReadErrorCode::CannotRead, path, errno);
        }
        if (count == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        if (content.size() > kMaxTimetableFileBytes) {
            return wholeFileProblem(ReadErrorCode::FileTooLarge, path);
        }
    }
}

Result<TimetableFileData, ReadError> parseText(std::string_view content, const std::string& path) {
    if (content.empty()) {
        return wholeFileProblem(ReadErrorCode::EmptyFile, path);
    }
    auto text = toCp932Text(content);
    if (!text) {
        return Failure{withPlace(text.error(), path, text.error().line)};
    }
    if (text.value().find('\0') != std::string::npos) {
        return wholeFileProblem(ReadErrorCode::NotText, path);
    }
    FileInProgress file;
    TimetableLine line;
    std::string_view rest = text.value();
    std::string_view bytes;
    for (int lineNumber = 1; takeLine(rest, bytes); ++lineNumber) {
        line.assign(trimLeadingSpaces(bytes));
        if (auto problem = readLine(line, file)) {
            return Failure{withPlace(std::move(*problem), path, lineNumber)};
        }
    }
    return std::move(file.data);
}

}  // namespace

Result<TimetableFileData, ReadError> TimetableReader::read(const std::string& path) {
    return readWithoutExceptions(path, [&path]() -> Result<TimetableFileData, ReadError> {
        auto content = readContent(path);
        if (!content) {
            return Failure{content.error()};
        }
        return parseText(content.value(), path);
    });
}

Result<TimetableFileData, ReadError> TimetableReader::parse(std::string_view content,
                                                            const std::string& path) {
    return readWithoutExceptions(path, [&] { return parseText(content, path); });
}

}  // namespace tavenmori
