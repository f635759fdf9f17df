/*
 * Checks each line the timetable reader has just read, against the tables built so far, and
 * collects warnings for lines that read otherwise than they seem, without changing what was read.
 * look is called once per line in file order, after the line has gone into the data. It sorts the
 * line by its kind and hands ignored lines, day headers and time lines to their own checks.
 * Between calls it keeps the current block, how many of that block's departures were already seen,
 * and where each departure first appeared; all three are reset when a new block starts. Letter
 * marks are held back until finish, because the letter lines that explain them may come later;
 * finish then sorts every warning by line and stamps the path on it.
 */
#include "conversion/timetable_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "conversion/timetable_line_kind.h"
#include "conversion/timetable_time_line.h"

namespace tavenmori {

namespace {

// CP932 codes of the full-width characters that people type for their ASCII twins.
constexpr std::uint16_t kIdeographicSpace = 0x8140;
constexpr std::uint16_t kFullWidthColon = 0x8146;
constexpr std::uint16_t kFullWidthBracket = 0x816D;
constexpr std::uint16_t kFullWidthDollar = 0x8190;
constexpr std::uint16_t kFullWidthHash = 0x8194;
constexpr std::uint16_t kFullWidthZero = 0x824F;
constexpr std::uint16_t kFullWidthNine = 0x8258;
constexpr std::uint16_t kFullWidthUpperA = 0x8260;
constexpr std::uint16_t kFullWidthUpperZ = 0x8279;
constexpr std::uint16_t kFullWidthLowerA = 0x8281;
constexpr std::uint16_t kFullWidthLowerZ = 0x829A;

// A departure with more non-blank marks than this draws a ManyMarks warning, and a colon-less time
// line with more leading digits than kMostHourDigits draws HourTooManyDigits.
constexpr std::size_t kMostMarks = 2;
constexpr std::size_t kMostHourDigits = 2;
// Characters a user may put between minutes as separators, which the reader instead takes as
// marks.
constexpr std::string_view kSeparators = ",./";

// Reinterprets a code as its 16-bit pattern, so that two-byte characters compare with the CP932
// constants above.
std::uint16_t wide(CharacterCode code) {
    return static_cast<std::uint16_t>(code);
}

bool isFullWidthDigit(CharacterCode code) {
    return wide(code) >= kFullWidthZero && wide(code) <= kFullWidthNine;
}

bool isAsciiLetter(CharacterCode code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

bool isBlank(CharacterCode code) {
    return code == ' ' || code == '\t';
}

// The CP932 bytes of one character.
std::string characterBytes(CharacterCode code) {
    // Codes of zero or more are one byte; a negative code holds a two-byte character whose 16-bit
    // pattern is split lead byte first, so kFullWidthColon gives 0x81 then 0x46.
    if (code >= 0) {
        return std::string(1, static_cast<char>(code));
    }
    return {static_cast<char>(wide(code) >> 8), static_cast<char>(wide(code) & 0xFF)};
}

bool hasColon(const TimetableLine& line) {
    // find counts positions from 1 and gives 0 for none, so a non-zero result from either search
    // means a colon in that width.
    return line.find(':') != 0 || line.find(static_cast<CharacterCode>(kFullWidthColon)) != 0;
}

// The letter as ASCII upper case, for full-width letters too; 0 for anything else.
char upperLetter(CharacterCode code) {
    if (isAsciiLetter(code)) {
        return static_cast<char>(std::toupper(code));
    }
    if (wide(code) >= kFullWidthUpperA && wide(code) <= kFullWidthUpperZ) {
        // Full-width letters run in alphabet order, so the offset from the first one gives the
        // letter: the third full-width capital yields 'A' + 2, 'C'.
        return static_cast<char>('A' + (wide(code) - kFullWidthUpperA));
    }
    if (wide(code) >= kFullWidthLowerA && wide(code) <= kFullWidthLowerZ) {
        return static_cast<char>('A' + (wide(code) - kFullWidthLowerA));
    }
    return 0;
}

// Whether the line names a day as a day marker does, in any width and case ("［ＭＯＮ］", "[mon]").
bool namesDay(const TimetableLine& line) {
    // Every non-letter adds a 0 byte, so a day's letters match only when they stand together: "[M
    // O N]" names no day.
    std::string letters;
    for (std::size_t pos = 1; pos <= line.length(); ++pos) {
        letters += upperLetter(line.code(pos));
    }
    return std::any_of(kDayMarkers.begin(), kDayMarkers.end(), [&letters](std::string_view marker) {
        // Each marker loses its first and last characters, its brackets, so "[MON]" is sought as
        // "MON" anywhere in the letters.
        return letters.find(marker.substr(1, marker.size() - 2)) != std::string::npos;
    });
}

// Whether an ignored line starts with a full-width twin of what starts an entry, and holds that entry's
// content: the line then looks like an entry but is lost.
bool startsWithFullWidthEntry(const TimetableLine& line) {
    if (line.length() == 0) {
        return false;
    }
    const CharacterCode first = line.code(1);
    if (wide(first) == kFullWidthHash) {
        // A full-width hash counts as soon as anything follows it.
        return line.length() > 1;
    }
    if (wide(first) == kFullWidthDollar || isFullWidthDigit(first)) {
        // A full-width dollar or digit counts only when the line also has a colon in either width.
        return hasColon(line);
    }
    return wide(first) == kFullWidthBracket && namesDay(line);
}

// Whether the line, as it stands, is read as an entry that means something. A digit line counts only with
// a ":" and a bracket line only with a day, so notes such as "1番線から" and "[注] 土曜運休" do not.
bool readsAsEntry(const TimetableLine& line) {
    switch (classifyLine(line)) {
        case LineKind::Ignored:
            return false;
        case LineKind::Time:
            return line.find(':') != 0;
        case LineKind::DayHeader:
            return namesDay(line);
        default:
            // Titles, letter lines and dollar lines count as soon as they are classified as such.
            return true;
    }
}

std::vector<Departure> departuresOf(const std::vector<Departure>& all, std::size_t first) {
    // Expects `first` no larger than all.size(); the result is the departures added from that
    // index on, which are those of the line just read.
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
}

std::size_t nonBlankMarks(const Marks& marks) {
    // Only characters above space count, so blank padding is not a mark; bytes from 0x80 up count
    // as well, through the unsigned cast.
    return static_cast<std::size_t>(std::count_if(
        marks.begin(), marks.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; }));
}

// The digits of the number that starts a time line, with the spaces and tabs among them skipped.
std::size_t leadingDigitCount(const TimetableLine& line) {
    // Example: "0815 a20" counts 0, 8, 1 and 5, skips the blank and stops at 'a', giving 4.
    std::size_t digits = 0;
    for (std::size_t pos = 1; pos <= line.length(); ++pos) {
        if (isDigit(line.code(pos))) {
            ++digits;
        } else if (!isBlank(line.code(pos))) {
            break;
        }
    }
    return digits;
}

// The bytes of a title or a letter text from `start` on, less the spaces at its end: the device pads
// what it is given, so spaces cut there are not missed.
std::size_t writtenLength(std::string_view bytes, std::size_t start) {
    // Example: "xAB  " from start 1 has its last non-space at index 2, so the length is 2 + 1 - 1
    // = 2. A line of spaces only, or one whose text ends before `start`, gives 0.
    const std::size_t last = bytes.find_last_not_of(' ');
    return last == std::string_view::npos || last < start ? 0 : last + 1 - start;
}

}  // namespace

void TimetableCheck::add(ReadWarningCode code, int lineNumber, std::string text, long long value,
                         std::vector<Departure> departures) {
    // Each warning is stamped with the block being looked at; the order and the path are settled
    // in finish.
    warnings_.push_back(ReadWarning{.code = code,
                                    .line = lineNumber,
                                    .text = std::move(text),
                                    .value = value,
                                    .block = block_,
                                    .departures = std::move(departures)});
}

void TimetableCheck::look(const TimetableLine& line, int lineNumber, const TimetableFileData& data) {
    // A changed block index means a new block has begun. Departure counting and repeat detection
    // then start over, so repeats are found only within one block.
    if (data.blocks.size() - 1 != block_) {
        block_ = data.blocks.size() - 1;
        departuresSeen_ = 0;
        lineOfDeparture_.clear();
    }
    switch (classifyLine(line)) {
        case LineKind::Ignored:
            lookAtIgnoredLine(line, lineNumber);
            return;
        case LineKind::Title: {
            // The title record keeps only what fits. If the line's bytes after its first one are
            // longer than the kept title, the device gets the title cut, and the kept part goes
            // into the warning.
            const std::string& kept = data.blocks.back().title;
            const std::size_t written = writtenLength(line.bytes(), 1);
            if (written > kept.size()) {
                add(ReadWarningCode::TitleTooLong, lineNumber, kept, static_cast<long long>(written));
            }
            return;
        }
        case LineKind::Letter: {
            const auto& record = data.letters.back().bytes;
            const auto text = record.begin() + kLetterTextOffset;
            // The kept text ends at the record's first 0 byte, or at the record's end if it has
            // none.
            const std::string kept(text, std::find(text, record.end(), 0));
            // Counting starts after the first two bytes, the letter and colon of a line like
            // "A:快速".
            const std::size_t written = writtenLength(line.bytes(), 2);
            if (written > kept.size()) {
                add(ReadWarningCode::LetterTextTooLong, lineNumber, kept, static_cast<long long>(written));
                // Ties the warning to the letter record just added, counted from 0 in file order.
                warnings_.back().record = data.letters.size() - 1;
            }
            return;
        }
        case LineKind::Dollar:
            // An end mark in the first item slot means the record got no item.
            if (data.dollars.back().bytes[dollarItemOffset(0)] == kDollarItemsEnd) {
                add(ReadWarningCode::DollarWithoutItems, lineNumber);
                warnings_.back().record = data.dollars.size() - 1;
            }
            return;
        case LineKind::DayHeader:
            lookAtDayHeader(line, lineNumber, data);
            return;
        case LineKind::Time:
            lookAtTimeLine(line, lineNumber, data);
            return;
    }
}

void TimetableCheck::lookAtIgnoredLine(const TimetableLine& line, int lineNumber) {
    if (line.length() == 0) {
        return;
    }
    const CharacterCode first = line.code(1);
    if (wide(first) == kIdeographicSpace) {
        // What follows the full-width spaces would be read, were they not there.
        std::string_view rest = line.bytes();
        const std::string ideographicSpace = characterBytes(first);
        // Full-width spaces, spaces and tabs may mix in any order; all are stripped before the
        // rest is judged as a line of its own.
        while (rest.starts_with(ideographicSpace) || rest.starts_with(' ') || rest.starts_with('\t')) {
            rest.remove_prefix(rest.starts_with(ideographicSpace) ? ideographicSpace.size() : 1);
        }
        const TimetableLine content(rest);
        if (readsAsEntry(content) || startsWithFullWidthEntry(content)) {
            add(ReadWarningCode::FullWidthLineStart, lineNumber, ideographicSpace);
        }
        return;
    }
    // Otherwise the full-width start character itself is named in the warning.
    if (startsWithFullWidthEntry(line)) {
        add(ReadWarningCode::FullWidthLineStart, lineNumber, characterBytes(first));
        return;
    }
    if (isAsciiLetter(first) && line.length() >= 2) {
        // "AB:x", "A :x" and "A：x": a letter line written slightly wrong. Longer words before a colon are
        // notes ("Note: …").
        const std::size_t colon = line.find(':');
        // The colon's position counts from 1, so 3 means exactly two characters before it, as in
        // "AB:x".
        const bool twoLetters = colon == 3 && isAsciiLetter(line.code(2));
        // Needs a colon past position 2 with only spaces or tabs between the letter and it, as in
        // "A  :x"; with no colon, find gives 0 and this stays false.
        bool blanksOnly = colon > 2;
        for (std::size_t pos = 2; pos < colon && blanksOnly; ++pos) {
            blanksOnly = isBlank(line.code(pos));
        }
        if (twoLetters || blanksOnly || wide(line.code(2)) == kFullWidthColon) {
            add(ReadWarningCode::LetterColonMisplaced, lineNumber);
        }
        return;
    }
    if (isDigit(first)) {
        // "10 :30", "123:45": a time line whose ":" comes too late to be read as one.
        const std::size_t colon = line.find(':');
        // No colon gives 0 and no warning. Otherwise everything before the colon must be digits or
        // blanks: "123:45" and "10 :30" pass, "1a:30" does not.
        bool numberOnly = colon != 0;
        for (std::size_t pos = 1; pos < colon && numberOnly; ++pos) {
            numberOnly = isDigit(line.code(pos)) || isBlank(line.code(pos));
        }
        if (numberOnly) {
            add(ReadWarningCode::TimeLineIgnored, lineNumber);
        }
    }
}

void TimetableCheck::lookAtDayHeader(const TimetableLine& line, int lineNumber,
                                     const TimetableFileData& data) {
    // The block's day mask, passed as each warning's value; 0 means that no day was recognized for
    // the block.
    const std::uint8_t mask = data.blocks.back().dayMask;
    std::string unknown;
    // Walks the bracket pairs from left to right. Positions count from 1, and find gives 0 when
    // the line has no '['.
    for (std::size_t open = line.find('['); open != 0 && open <= line.length();) {
        std::size_t close = open + 1;
        // A '[' met before any ']' leaves the pair unclosed, which stops the walk below.
        while (close <= line.length() && line.code(close) != ']' && line.code(close) != '[') {
            ++close;
        }
        if (close > line.length() || line.code(close) != ']') {
            break;
        }
        std::string written;
        // written keeps the pair as typed, brackets included, with each two-byte character as its
        // two bytes.
        for (std::size_t pos = open; pos <= close; ++pos) {
            written += characterBytes(line.code(pos));
        }
        std::string upper = written;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        const bool known = std::find(kDayMarkers.begin(), kDayMarkers.end(), written) != kDayMarkers.end();
        // A marker that is right only once upper-cased ("[mon]") gets its own warning, and the
        // header is checked no further.
        if (!known && std::find(kDayMarkers.begin(), kDayMarkers.end(), upper) != kDayMarkers.end()) {
            add(ReadWarningCode::DayMarkerCase, lineNumber, written, mask);
            return;
        }
        // Only the first unknown pair is kept for the warning.
        if (!known && unknown.empty()) {
            unknown = written;
        }
        open = close + 1;
        while (open <= line.length() && line.code(open) != '[') {
            ++open;
        }
    }
    // A note in brackets beside known days ("[MON][TUE] [臨時]") is fine; a header of no day is not, nor is
    // a day marker mistyped ("[FRl]").
    const bool looksLikeDay = unknown.size() == kDayMarkers.front().size() &&
                              std::all_of(unknown.begin(), unknown.end(), [](char c) {
                                  // "[FRl]" is as long as a marker and holds only ASCII letters,
                                  // digits and brackets, so it counts as a mistyped day; a note
                                  // such as "[臨時]" does not.
                                  return std::isalnum(static_cast<unsigned char>(c)) || c == '[' || c == ']';
                              });
    // With an empty mask the block goes to no day, so even a header of notes alone is warned
    // about. The warning names the first unknown pair or, if there is none, the whole line.
    if (mask == 0 || looksLikeDay) {
        add(ReadWarningCode::UnknownDayMarker, lineNumber,
            unknown.empty() ? std::string(line.bytes()) : unknown, mask);
    }
}

void TimetableCheck::lookAtTimeLine(const TimetableLine& line, int lineNumber,
                                    const TimetableFileData& data) {
    // Only the departures added since the previous time line belong to this line. The count is
    // moved on at once, so that later time lines in the block skip them.
    const std::vector<Departure>& all = data.blocks.back().departures;
    const std::vector<Departure> departures = departuresOf(all, departuresSeen_);
    departuresSeen_ = all.size();

    bool fullWidth = false;
    // The loop stops at the first full-width digit or colon, so a line gets at most one such
    // warning, naming that character.
    for (std::size_t pos = 1; pos <= line.length() && !fullWidth; ++pos) {
        fullWidth = isFullWidthDigit(line.code(pos)) || wide(line.code(pos)) == kFullWidthColon;
        if (fullWidth) {
            add(ReadWarningCode::FullWidthInTimeLine, lineNumber, characterBytes(line.code(pos)), 0,
                departures);
        }
    }
    // "8：15" has its colon, only in full width: the warning above says so.
    if (line.find(':') == 0 && !hasColon(line)) {
        // Blanks among the leading digits are skipped: "08 15" has 4 digits, so readLeadingHour's
        // hour is reported; "15" has 2 and draws TimeWithoutColon instead.
        if (leadingDigitCount(line) > kMostHourDigits) {
            add(ReadWarningCode::HourTooManyDigits, lineNumber, {}, readLeadingHour(line), departures);
        } else {
            add(ReadWarningCode::TimeWithoutColon, lineNumber, {}, 0, departures);
        }
    }

    std::vector<Departure> separated;
    std::vector<Departure> manyMarks;
    std::vector<Departure> repeated;
    std::vector<Departure> lettered;
    std::string separator;
    std::string letters;
    int firstLine = 0;
    for (const Departure& departure : departures) {
        const std::size_t found = departure.marks.find_first_of(kSeparators);
        if (found != Marks::npos) {
            // Only the first separator found on the line names the warning, but every departure
            // that has one is listed.
            separator = separator.empty() ? departure.marks.substr(found, 1) : separator;
            separated.push_back(departure);
        }
        if (nonBlankMarks(departure.marks) > kMostMarks) {
            manyMarks.push_back(departure);
        }
        const auto [place, fresh] =
            lineOfDeparture_.try_emplace({departure.time, departure.marks}, lineNumber);
        if (!fresh) {
            // Only the earlier line of the first repeat is reported.
            firstLine = firstLine == 0 ? place->second : firstLine;
            repeated.push_back(departure);
        }
        if (std::any_of(departure.marks.begin(), departure.marks.end(),
                        [](char c) { return isAsciiLetter(static_cast<unsigned char>(c)); })) {
            lettered.push_back(departure);
        }
    }
    if (!separated.empty()) {
        add(ReadWarningCode::SeparatorMark, lineNumber, separator, 0, separated);
    }
    if (!manyMarks.empty()) {
        add(ReadWarningCode::ManyMarks, lineNumber, manyMarks.front().marks, 0, manyMarks);
    }
    if (!repeated.empty()) {
        add(ReadWarningCode::RepeatedDeparture, lineNumber, {}, firstLine, repeated);
    }
    if (!lettered.empty()) {
        // Held back rather than added, since whether a letter is explained is known only in
        // finish, once every letter line has been read.
        letterMarks_.push_back(ReadWarning{.code = ReadWarningCode::UnknownLetterMark,
                                           .line = lineNumber,
                                           .block = block_,
                                           .departures = std::move(lettered)});
    }
}

std::vector<ReadWarning> TimetableCheck::finish(const TimetableFileData& data, const std::string& path) {
    // A mark letter is explained by a letter line of it in either case: files write «a» marks explained
    // by «A:…».
    std::string explained;
    for (const LetterRecord& record : data.letters) {
        // One upper-case letter per letter record, taken from its first byte, so 'a' marks are
        // explained by "A:" lines and the reverse.
        explained += static_cast<char>(std::toupper(record.bytes[0]));
    }
    for (ReadWarning& marks : letterMarks_) {
        std::vector<Departure> unexplained;
        for (const Departure& departure : marks.departures) {
            bool missing = false;
            for (const char c : departure.marks) {
                const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (isAsciiLetter(static_cast<unsigned char>(c)) &&
                    explained.find(letter) == std::string::npos) {
                    missing = true;
                    // Each unexplained letter is added once, in the case it is written in, so "a"
                    // and "A" may both appear.
                    if (marks.text.find(c) == std::string::npos) {
                        marks.text += c;
                    }
                }
            }
            if (missing) {
                unexplained.push_back(departure);
            }
        }
        // A warning whose departures are all explained is dropped; the rest keep only their
        // unexplained departures.
        if (!unexplained.empty()) {
            marks.departures = std::move(unexplained);
            warnings_.push_back(std::move(marks));
        }
    }
    letterMarks_.clear();
    if (!hasDepartures(data)) {
        // Its line stays 0, so once sorted it comes before every other warning.
        warnings_.push_back(ReadWarning{.code = ReadWarningCode::NoDepartures});
    }
    // stable_sort keeps warnings on the same line in the order they were added.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const ReadWarning& a, const ReadWarning& b) { return a.line < b.line; });
    for (ReadWarning& warning : warnings_) {
        warning.path = path;
    }
    return std::move(warnings_);
}

}  // namespace tavenmori
