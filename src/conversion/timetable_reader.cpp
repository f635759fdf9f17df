#include "conversion/timetable_reader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "conversion/timetable_line.h"
#include "conversion/timetable_line_kind.h"
#include "conversion/timetable_line_records.h"
#include "conversion/timetable_text_encoding.h"
#include "conversion/timetable_time_line.h"

namespace tavenmori {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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

}  // namespace

Result<TimetableFileData, ReadError> TimetableReader::read(const std::string& path) {
    std::string content;
    {
        errno = 0;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            return Failure{ReadError{.code = ReadErrorCode::CannotOpen, .path = path, .systemError = errno}};
        }
        char buffer[8192];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            content.append(buffer, count);
        }
        if (std::ferror(file.get())) {
            return Failure{ReadError{.code = ReadErrorCode::CannotRead, .path = path, .systemError = errno}};
        }
    }
    return parse(content, path);
}

Result<TimetableFileData, ReadError> TimetableReader::parse(std::string_view content,
                                                            const std::string& path) {
    if (content.empty()) {
        return Failure{ReadError{.code = ReadErrorCode::EmptyFile, .path = path}};
    }
    auto text = toCp932Text(content);
    if (!text) {
        return Failure{withPlace(text.error(), path, text.error().line)};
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

}  // namespace tavenmori
