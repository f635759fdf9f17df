/*
 * Turns a classified line into the record it carries. Byte runs are cut at whole-character limits
 * with wholeCharactersLength, and dollar items are read with the inline scanners. Title and letter
 * text come from the byte view; the dollar reader takes its name from the byte view and its items
 * from the text view.
 */
#include "conversion/timetable_line_records.h"

#include <algorithm>

namespace tavenmori {

namespace {

constexpr std::size_t kTitleStart = 1;       // byte position 2, after "#"
constexpr std::size_t kLetterTextStart = 2;  // byte position 3, after the letter and its colon
constexpr std::size_t kDollarNameStart = 1;  // byte position 2, after "$"

}  // namespace

std::string readTitle(const TimetableLine& line) {
    const std::string_view bytes = line.bytes();
    if (bytes.size() <= kTitleStart) {
        return {};
    }
    const std::string_view title = bytes.substr(kTitleStart);
    return std::string(title.substr(0, wholeCharactersLength(title, kTitleBytes)));
}

LetterRecord readLetterRecord(const TimetableLine& line) {
    LetterRecord record;
    // classifyLine has made the first character an ASCII letter with its colon at position 2, so
    // code(1) fits in the byte.
    record.bytes[0] = static_cast<std::uint8_t>(line.code(1));
    const std::string_view bytes = line.bytes();
    if (bytes.size() > kLetterTextStart) {
        const std::string_view text = bytes.substr(kLetterTextStart);
        const std::size_t kept = wholeCharactersLength(text, kLetterTextBytes);
        std::copy_n(text.begin(), kept, record.bytes.begin() + kLetterTextOffset);
    }
    return record;
}

std::uint8_t readDayMask(const TimetableLine& line) {
    std::uint8_t mask = 0;
    for (std::size_t bit = 0; bit < kDayMarkers.size(); ++bit) {
        if (line.contains(kDayMarkers[bit])) {
            mask |= static_cast<std::uint8_t>(1U << bit);
        }
    }
    return mask;
}

Result<DollarRecord, ReadError> readDollarRecord(const TimetableLine& line) {
    DollarRecord record;
    const std::string_view bytes = line.bytes();
    // The first ":" is looked up in each view separately, because double-byte characters shift
    // text positions against byte positions; a Dollar line always has one.
    const std::size_t colonByte = bytes.find(':');
    const std::string_view name =
        bytes.substr(kDollarNameStart, std::min(colonByte - kDollarNameStart, kDollarNameBytes));
    std::copy(name.begin(), name.end(), record.bytes.begin());

    std::size_t pos = line.find(':') + 1;
    std::size_t k = 0;
    while (k < kDollarItems && skipBlanks(line, pos)) {
        if (line.code(pos) == '>') {
            break;
        }
        const std::size_t item = dollarItemOffset(k);
        // A character that is neither a digit nor "=" is the item's mark byte. Double-byte
        // characters never reach this point, because skipBlanks passes over them.
        if (!digitAt(line, pos) && line.code(pos) != '=') {
            record.bytes[item] = static_cast<std::uint8_t>(line.code(pos));
            ++pos;
        }
        std::uint16_t value = kDollarValueEquals;
        if (pos <= line.length() && line.code(pos) == '=') {
            ++pos;
        } else {
            // A mark with no digits after it gives the value 0. For "$AB: x12 =", item 0 has mark
            // "x" and value 12, and item 1 has no mark byte written and kDollarValueEquals.
            const std::size_t start = pos;
            const int number = readDigits(line, pos);
            if (number > kMaxDollarValue) {
                return Failure{ReadError{.code = ReadErrorCode::DollarValueTooLarge,
                                         .value = number,
                                         .digits = digitRunText(line, start, pos)}};
            }
            value = static_cast<std::uint16_t>(number);
        }
        putWord(record.bytes, item + kDollarItemValueOffset, value);
        ++k;
    }
    // With four items, k is 4 and the end byte lands at offset 25, inside the 28-byte record.
    record.bytes[dollarItemOffset(k)] = kDollarItemsEnd;
    return record;
}

}  // namespace tavenmori
