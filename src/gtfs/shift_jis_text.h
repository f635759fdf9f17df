#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavenmori::gtfs {

struct ShiftJisText {
    std::string bytes;                  // CP932
    std::vector<std::string> replaced;  // the characters (UTF-8) that became 〓, each once
};

// A feed's text (UTF-8) in CP932 for a timetable line. Near-misses that CP932 lacks become their CP932
// look-alikes (〜 ～, − －, – ‐, a no-break space a space); any other character it cannot hold becomes 〓.
ShiftJisText toShiftJis(std::string_view utf8);

// The longest start of `cp932` that has at most `maxBytes` bytes and ends on a character boundary.
std::string_view cutShiftJis(std::string_view cp932, std::size_t maxBytes);

}  // namespace tavenmori::gtfs
