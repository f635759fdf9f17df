#include "conversion/timetable_reader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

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

std::string systemReason(int error) {
    return std::system_category().message(error);
}

std::optional<LineError> addDepartures(const TimetableLine& line, DayBlock& block) {
    auto departures = readDepartures(line);
    if (!departures) {
        return departures.error();
    }
    if (departures.value().empty()) {
        return std::nullopt;
    }
    for (Departure& departure : departures.value()) {
        block.departures.push_back(std::move(departure));
    }
    const std::size_t size = packedSize(block);
    if (size > kMaxBlockPackedBytes) {
        return LineError{"一つの曜日の発車時刻が多すぎます（" + std::to_string(size) +
                         "バイト、上限は3001バイト）: 時刻か印を減らすか、曜日の見出しで分けてください"};
    }
    return std::nullopt;
}

// Reads one line into the file's tables; the current block is always the last one.
std::optional<LineError> readLine(const TimetableLine& line, TimetableFileData& data) {
    switch (classifyLine(line)) {
        case LineKind::Ignored:
            return std::nullopt;
        case LineKind::Title:
            data.blocks.back().title = readTitle(line);
            return std::nullopt;
        case LineKind::Letter:
            if (data.letters.size() == kMaxLetterRecords) {
                return LineError{
                    "「A:」のような文字の行が多すぎます（54個目）: 一つのファイルに53個までです"};
            }
            data.letters.push_back(readLetterRecord(line));
            return std::nullopt;
        case LineKind::Dollar: {
            if (data.dollars.size() == kMaxDollarRecords) {
                return LineError{"「$」の行が多すぎます（22個目）: 一つのファイルに21個までです"};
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
                return LineError{"曜日の見出しが多すぎます（9個目）: 一つのファイルに8個までです"};
            }
            data.blocks.push_back(DayBlock{readDayMask(line), {}, {}});
            return std::nullopt;
        case LineKind::Time:
            return addDepartures(line, data.blocks.back());
    }
    return std::nullopt;
}

}  // namespace

Result<TimetableFileData, ReadError> TimetableReader::read(const std::string& path) {
    std::string content;
    {
        errno = 0;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            return Failure{ReadError{path, 0, "ファイルを開けません（" + systemReason(errno) + "）"}};
        }
        char buffer[8192];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            content.append(buffer, count);
        }
        if (std::ferror(file.get())) {
            return Failure{ReadError{path, 0, "ファイルを読めません（" + systemReason(errno) + "）"}};
        }
    }
    return parse(content, path);
}

Result<TimetableFileData, ReadError> TimetableReader::parse(std::string_view content,
                                                            const std::string& path) {
    if (content.empty()) {
        return Failure{ReadError{path, 0, "ファイルが空です: 時刻表を書いたファイルを選んでください"}};
    }
    auto text = toCp932Text(content);
    if (!text) {
        return Failure{ReadError{path, text.error().line, text.error().error.reason}};
    }
    TimetableFileData data;
    int lineNumber = 0;
    for (const std::string_view bytes : splitLines(text.value())) {
        ++lineNumber;
        const TimetableLine line(trimLeadingSpaces(bytes));
        if (auto problem = readLine(line, data)) {
            return Failure{ReadError{path, lineNumber, std::move(problem->reason)}};
        }
    }
    return data;
}

}  // namespace tavenmori
