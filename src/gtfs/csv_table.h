#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "gtfs/gtfs_error.h"

namespace tavenmori::gtfs {

// One CSV file of a feed (RFC 4180: quoted fields, commas and line breaks inside quotes), its first record
// the column names. Fields are looked up by column index, which a file may put in any order.
class CsvTable {
  public:
    // `file` names the table in errors. A UTF-8 byte-order mark is skipped; text that is not UTF-8 is
    // refused.
    static Result<CsvTable, GtfsError> parse(std::string_view bytes, std::string file);

    const std::string& file() const { return file_; }
    // The column's index, or -1 when the file has no such column.
    int column(std::string_view name) const;
    std::size_t rows() const { return rowLines_.size(); }
    // The field, or "" where the column is absent or the row is short.
    std::string_view field(std::size_t row, int column) const;
    // The file's line on which the row starts, for errors.
    int line(std::size_t row) const { return rowLines_[row]; }

    GtfsError errorAt(std::size_t row, GtfsErrorCode code, std::string detail) const {
        return GtfsError{.code = code, .file = file_, .line = line(row), .detail = std::move(detail)};
    }

  private:
    friend struct CsvBuilder;

    std::string file_;
    std::vector<std::string> header_;
    std::string text_;                          // every field's bytes, one after another
    std::vector<std::uint32_t> fieldEnds_;      // where each field ends in text_
    std::vector<std::uint32_t> rowFirstField_;  // rows() + 1 entries
    std::vector<int> rowLines_;
};

}  // namespace tavenmori::gtfs
