/*
 * Sorts a trimmed line into one of the reader's line kinds, using its first character and the
 * position of its first colon.
 */
#include "conversion/timetable_line_kind.h"

namespace tavenmori {

namespace {

bool isAsciiLetter(CharacterCode c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

LineKind classifyLine(const TimetableLine& line) {
    // An empty line is read as starting with a space, which falls through to Ignored.
    const CharacterCode first = line.length() == 0 ? CharacterCode{' '} : line.code(1);
    const std::size_t colon = line.find(':');
    if (first == '#') {
        return LineKind::Title;
    }
    if (first == '$' && colon != 0) {
        return LineKind::Dollar;
    }
    if (isAsciiLetter(first) && colon == 2) {
        return LineKind::Letter;
    }
    if (first != '[') {
        // A digit line without ":" is a time line too (colon 0).
        return isDigit(first) && colon < 4 ? LineKind::Time : LineKind::Ignored;
    }
    return LineKind::DayHeader;
}

}  // namespace tavenmori
