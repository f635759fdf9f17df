/*
 * Parses one CSV file of a feed with libcsv into a compact table. All field bytes go into one
 * string, with the end offset of each field, the index of each row's first field and the line each
 * row starts on. parse checks the UTF-8 first, then feeds libcsv one line at a time. CsvBuilder's
 * callbacks take the first record as the header and append every later field and record. field()
 * then finds a field through rowFirstField_ and fieldEnds_.
 */
#include "gtfs/csv_table.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "conversion/timetable_text_encoding.h"

namespace tavenmori::gtfs {

// What libcsv's callbacks add to the table being read.
struct CsvBuilder {
    CsvTable& table;
    int line = 1;        // the line being fed to the parser
    int recordLine = 0;  // where the record being read started; 0 between records
    bool inHeader = true;
    std::vector<std::string> header{};
    // Set once text_ grows past what a uint32_t offset can hold; parse checks it after each line.
    bool tooLarge = false;

    // Header names go to their own vector and take no place in text_ or fieldEnds_.
    void field(const char* bytes, std::size_t length) {
        if (inHeader) {
            header.emplace_back(bytes, length);
            return;
        }
        table.text_.append(bytes, length);
        if (table.text_.size() > std::numeric_limits<std::uint32_t>::max()) {
            tooLarge = true;
        }
        // Each field stores only its end; its start is the previous field's end, so text_ needs no
        // separators.
        table.fieldEnds_.push_back(static_cast<std::uint32_t>(table.text_.size()));
    }

    void record() {
        if (inHeader) {
            inHeader = false;
        } else {
            // Closing a row stores where the next row starts. Together with the 0 that parse
            // pushes first, this gives rows() + 1 entries.
            table.rowLines_.push_back(recordLine);
            table.rowFirstField_.push_back(static_cast<std::uint32_t>(table.fieldEnds_.size()));
        }
        // Reset, so that the next non-blank line fed sets where the next record starts.
        recordLine = 0;
    }

    static void onField(void* bytes, std::size_t length, void* self) {
        static_cast<CsvBuilder*>(self)->field(static_cast<const char*>(bytes), length);
    }
    static void onRecord(int, void* self) { static_cast<CsvBuilder*>(self)->record(); }
};

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int lineAt(std::string_view bytes, std::size_t offset) {
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(offset), '\n'));
}

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t firstMalformedUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Skips a run of ASCII at once, so only multi-byte sequences go through
        // utf8SequenceLength.
        const std::size_t ascii = static_cast<std::size_t>(
            std::find_if(bytes.begin() + static_cast<long>(at), bytes.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
            bytes.begin());
        if (ascii == bytes.size()) {
            return std::string_view::npos;
        }
        const std::size_t length = utf8SequenceLength(bytes.substr(ascii));
        if (length == 0) {
            return ascii;
        }
        at = ascii + length;
    }
    return std::string_view::npos;
}

class Parser {
  public:
    // Strict flags make libcsv report malformed quoting instead of accepting it. The destructor
    // frees the parser on every return from parse.
    Parser() { csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI); }
    ~Parser() { csv_free(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    csv_parser* get() { return &parser_; }

  private:
    csv_parser parser_{};
};

}  // namespace

Result<CsvTable, GtfsError> CsvTable::parse(std::string_view bytes, std::string file) {
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    if (const std::size_t bad = firstMalformedUtf8(bytes); bad != std::string_view::npos) {
        return Failure{
            GtfsError{.code = GtfsErrorCode::MalformedUtf8, .file = file, .line = lineAt(bytes, bad)}};
    }
    CsvTable table;
    table.file_ = std::move(file);
    // The first row's first field is field 0.
    table.rowFirstField_.push_back(0);
    // Unquoting only removes bytes, so the field text never outgrows the input.
    table.text_.reserve(bytes.size());
    table.fieldEnds_.reserve(bytes.size() / 8);
    CsvBuilder builder{.table = table};
    Parser parser;
    // Fed one line at a time, so that each record knows the line it starts on.
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Each piece keeps its '\n', so a line break inside quotes still reaches libcsv as part of
        // the field.
        const std::string_view piece = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        // A line of only line breaks starts no record; the first other line sets the line that
        // errors and line() report.
        if (builder.recordLine == 0 && piece.find_first_not_of("\r\n") != std::string_view::npos) {
            builder.recordLine = builder.line;
        }
        if (csv_parse(parser.get(), piece.data(), piece.size(), CsvBuilder::onField, CsvBuilder::onRecord,
                      &builder) != piece.size()) {
            const int at = csv_error(parser.get()) == CSV_EPARSE ? builder.line : 0;
            return Failure{GtfsError{.code = GtfsErrorCode::MalformedCsv, .file = table.file_, .line = at}};
        }
        // Checked after each line, so text_ grows at most one line past the limit before the load
        // stops.
        if (builder.tooLarge) {
            return Failure{GtfsError{.code = GtfsErrorCode::FeedFileTooLarge, .file = table.file_}};
        }
        rest.remove_prefix(piece.size());
        ++builder.line;
    }
    // csv_fini closes a last record that has no line break. A failure here, such as an unclosed
    // quote, is reported at the line where that record began.
    if (csv_fini(parser.get(), CsvBuilder::onField, CsvBuilder::onRecord, &builder) != 0) {
        return Failure{GtfsError{.code = GtfsErrorCode::MalformedCsv,
                                 .file = table.file_,
                                 .line = builder.recordLine != 0 ? builder.recordLine : builder.line}};
    }
    table.header_ = std::move(builder.header);
    return table;
}

int CsvTable::column(std::string_view name) const {
    const auto found = std::find(header_.begin(), header_.end(), name);
    return found == header_.end() ? -1 : static_cast<int>(found - header_.begin());
}

std::string_view CsvTable::field(std::size_t row, int column) const {
    if (column < 0) {
        return {};
    }
    // A short row yields "": with its fields at indices 3 to 5, rowFirstField_ holds 3 and 6, so
    // column 3 gives index 6, which is not below 6.
    const std::uint32_t first = rowFirstField_[row];
    const std::uint32_t index = first + static_cast<std::uint32_t>(column);
    if (index >= rowFirstField_[row + 1]) {
        return {};
    }
    // The very first field begins at 0; every other one begins where the one before it ended.
    const std::uint32_t begin = index == 0 ? 0 : fieldEnds_[index - 1];
    return std::string_view(text_).substr(begin, fieldEnds_[index] - begin);
}

}  // namespace tavenmori::gtfs
