/*
 * Turns a timetable file's text into its tables. After the whole-file checks and conversion to
 * CP932, parseText trims each line, classifies it and hands it to the record readers, keeping the
 * packed size of the current block up to date as departures arrive. The first problem in a line
 * stops reading, and parseText adds the path and line number to it. The checked entry points pass
 * a TimetableCheck that sees every line and produces warnings once the file is done. All four
 * entry points run through readWithoutExceptions with the path.
 */
#include "conversion/timetable_reader.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "conversion/timetable_check.h"
#include "conversion/timetable_file_content.h"
#include "conversion/timetable_line.h"
#include "conversion/timetable_line_kind.h"
#include "conversion/timetable_line_records.h"
#include "conversion/timetable_text_encoding.h"
#include "conversion/timetable_time_line.h"

namespace tavenmori {

bool hasTimetableFileName(std::string_view path) {
    constexpr std::string_view kSuffix = ".TBL";
    // The suffix matches whatever the case of its letters: "x.tbl" and "x.Tbl" match, and "x.TBLS"
    // does not.
    return path.size() >= kSuffix.size() &&
           std::equal(kSuffix.begin(), kSuffix.end(),
                      path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()), [](char wanted, char given) {
                          // ASCII only, whatever the locale.
                          return given == wanted ||
                                 (wanted >= 'A' && wanted <= 'Z' && given == wanted - 'A' + 'a');
                      });
}

namespace {

// The file's tables while they are read. The packed size of the current block is kept as it grows, so
// that a long block is not measured again for every line.
struct FileInProgress {
    TimetableFileData data;
    // Starts at the packed size of an empty block; each day header resets it to the new block's
    // own size.
    std::size_t currentBlockSize = packedSize(DayBlock{});
};

std::optional<TimetableError> addDepartures(const TimetableLine& line, FileInProgress& file) {
    std::vector<Departure>& departures = file.data.blocks.back().departures;
    // Only the departures this line appended are added to the running size, so earlier lines are
    // never counted twice.
    const std::size_t first = departures.size();
    if (auto problem = readDepartures(line, departures)) {
        return problem;
    }
    for (std::size_t index = first; index < departures.size(); ++index) {
        file.currentBlockSize += packedSize(departures[index]);
    }
    // The check runs after the whole line is counted, so the error reports the size with all of
    // this line's departures included.
    if (file.currentBlockSize > kMaxBlockPackedBytes) {
        return TimetableError{.code = TimetableErrorCode::BlockTooLarge,
                              .value = static_cast<long long>(file.currentBlockSize)};
    }
    return std::nullopt;
}

// Reads one line into the file's tables; the current block is always the last one. A problem leaves the
// path and the line to the caller.
std::optional<TimetableError> readLine(const TimetableLine& line, FileInProgress& file) {
    TimetableFileData& data = file.data;
    switch (classifyLine(line)) {
        case LineKind::Ignored:
            return std::nullopt;
        case LineKind::Title:
            // A later title line in the same block replaces the earlier one.
            data.blocks.back().title = readTitle(line);
            return std::nullopt;
        case LineKind::Letter:
            // Limits are checked before adding, so a file holds at most kMaxLetterRecords letter
            // records; the same holds for dollar records and day headers below.
            if (data.letters.size() == kMaxLetterRecords) {
                return TimetableError{.code = TimetableErrorCode::TooManyLetters};
            }
            data.letters.push_back(readLetterRecord(line));
            return std::nullopt;
        case LineKind::Dollar: {
            if (data.dollars.size() == kMaxDollarRecords) {
                return TimetableError{.code = TimetableErrorCode::TooManyDollars};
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
                return TimetableError{.code = TimetableErrorCode::TooManyDayHeaders};
            }
            data.blocks.push_back(DayBlock{readDayMask(line), {}, {}});
            // The running size restarts from the new block, which is still empty.
            file.currentBlockSize = packedSize(data.blocks.back());
            return std::nullopt;
        case LineKind::Time:
            return addDepartures(line, file);
    }
    return std::nullopt;
}

TimetableError withPlace(TimetableError error, const std::string& path, int line) {
    error.path = path;
    error.line = line;
    return error;
}

// Problems with the whole file carry the path but no line number.
Failure<TimetableError> wholeFileProblem(TimetableErrorCode code, const std::string& path,
                                         int systemError = 0) {
    return Failure{TimetableError{.code = code, .path = path, .systemError = systemError}};
}

Result<TimetableFileData, TimetableError> parseText(std::string_view content, const std::string& path,
                                                    TimetableCheck* check) {
    // Empty content is refused before conversion. A conversion error keeps the line it names, and
    // only the path is added to it.
    if (content.empty()) {
        return wholeFileProblem(TimetableErrorCode::EmptyFile, path);
    }
    auto text = toCp932Text(content);
    if (!text) {
        return Failure{withPlace(text.error(), path, text.error().line)};
    }
    // A zero byte anywhere in the converted text marks the file as not text, before any line is
    // read.
    if (text.value().find('\0') != std::string::npos) {
        return wholeFileProblem(TimetableErrorCode::NotText, path);
    }
    FileInProgress file;
    TimetableLine line;
    std::string_view rest = text.value();
    std::string_view bytes;
    // The line views point into the converted text, which lives until the loop ends. `line` is
    // reused so that it keeps its code storage from one line to the next.
    for (int lineNumber = 1; takeLine(rest, bytes); ++lineNumber) {
        line.assign(trimLeadingSpaces(bytes));
        if (auto problem = readLine(line, file)) {
            return Failure{withPlace(std::move(*problem), path, lineNumber)};
        }
        // The check sees each line only after it has been read into the tables, so the data it
        // gets already includes that line.
        if (check != nullptr) {
            check->look(line, lineNumber, file.data);
        }
    }
    return std::move(file.data);
}

Result<CheckedTimetable, TimetableError> parseAndCheck(std::string_view content, const std::string& path) {
    TimetableCheck check;
    auto data = parseText(content, path, &check);
    if (!data) {
        return Failure{data.error()};
    }
    // Warnings are gathered only for a file that read without error, once all of its lines have
    // been seen.
    std::vector<ReadWarning> warnings = check.finish(data.value(), path);
    return CheckedTimetable{std::move(data).value(), std::move(warnings)};
}

}  // namespace

Result<TimetableFileData, TimetableError> TimetableReader::read(const std::string& path) {
    return readWithoutExceptions(path, [&path]() -> Result<TimetableFileData, TimetableError> {
        // Reads the bytes first; a failure to read the file is returned as it is, and the parser
        // does not run.
        auto content = readTimetableFileContent(path);
        if (!content) {
            return Failure{content.error()};
        }
        return parseText(content.value(), path, nullptr);
    });
}

Result<TimetableFileData, TimetableError> TimetableReader::parse(std::string_view content,
                                                                 const std::string& path) {
    // The same parse over content already in memory, with no check.
    return readWithoutExceptions(path, [&] { return parseText(content, path, nullptr); });
}

Result<CheckedTimetable, TimetableError> TimetableReader::readChecked(const std::string& path) {
    // Like read, but with the check running, so the result also carries warnings.
    return readWithoutExceptions(path, [&path]() -> Result<CheckedTimetable, TimetableError> {
        auto content = readTimetableFileContent(path);
        if (!content) {
            return Failure{content.error()};
        }
        return parseAndCheck(content.value(), path);
    });
}

Result<CheckedTimetable, TimetableError> TimetableReader::parseChecked(std::string_view content,
                                                                       const std::string& path) {
    return readWithoutExceptions(path, [&] { return parseAndCheck(content, path); });
}

}  // namespace tavenmori
