#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "conversion/read_error.h"
#include "conversion/timetable_line.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

// Looks at a timetable file as the reader reads it, line by line, for lines that are probably not what
// the user meant: lines that are ignored although they look like entries, time lines that give other
// times than they seem to, marks nobody explains, text the device gets cut. It never changes what is read.
class TimetableCheck {
  public:
    // `line` has just been read into `data` (its tables so far) as line number `lineNumber`.
    void look(const TimetableLine& line, int lineNumber, const TimetableFileData& data);

    // The warnings about the whole file once it has been read into `data`, under `path`: the one about
    // the whole file first, then in line order.
    std::vector<ReadWarning> finish(const TimetableFileData& data, const std::string& path);

  private:
    void lookAtTimeLine(const TimetableLine& line, int lineNumber, const TimetableFileData& data);
    void lookAtIgnoredLine(const TimetableLine& line, int lineNumber);
    void lookAtDayHeader(const TimetableLine& line, int lineNumber, const TimetableFileData& data);
    void add(ReadWarningCode code, int lineNumber, std::string text = {}, long long value = 0,
             std::vector<Departure> departures = {});

    std::vector<ReadWarning> warnings_;
    // The letter marks of each time line, resolved once every letter line has been read.
    std::vector<ReadWarning> letterMarks_;
    std::size_t block_ = 0;
    std::size_t departuresSeen_ = 0;                                   // of the current block
    std::map<std::pair<ServiceMinutes, Marks>, int> lineOfDeparture_;  // in the current block
};

}  // namespace tavenmori
