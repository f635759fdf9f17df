/*
 * Renders the fixed-size byte records of a decoded image as UTF-8 text: each field is viewed as a
 * string_view over its byte array, cut at its terminator or padding, and passed through
 * cp932ToUtf8. dayNames walks the bits of a day mask in either calendar order or bit order.
 */
#include "preview/record_text.h"

#include <array>
#include <string_view>

#include "conversion/cp932.h"

namespace tavenmori {
namespace {

// With no zero byte, find returns npos and the whole view is kept.
std::string_view untilZero(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

template <std::size_t N>
std::string_view asText(const std::array<std::uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Japanese day names, in the order of the day mask's bits.
constexpr std::array<std::string_view, kDayMarkers.size()> kJapaneseDayNames = {"日", "月", "火", "水",
                                                                                "木", "金", "土", "祝"};

// The bits of the day mask in the order a Japanese timetable names the days: Monday first, then Sunday and
// holidays.
constexpr std::array<std::size_t, kDayMarkers.size()> kCalendarOrder = {1, 2, 3, 4, 5, 6, 0, 7};

std::string_view dayName(std::size_t bit, DayNaming naming) {
    if (naming == DayNaming::Japanese) {
        return kJapaneseDayNames[bit];
    }
    const std::string_view marker = kDayMarkers[bit];
    return marker.substr(1, marker.size() - 2);  // without the brackets
}

}  // namespace

std::string dayNames(std::uint8_t mask, DayNaming naming) {
    if (mask == 0) {
        return naming == DayNaming::Japanese ? "曜日の指定なし" : "(default)";
    }
    std::string names;
    for (std::size_t position = 0; position < kDayMarkers.size(); ++position) {
        // Japanese naming visits the bits in kCalendarOrder, so a mask with bits 0 and 6 gives «土
        // 日»; marker naming gives bit 0's marker first.
        const std::size_t bit = naming == DayNaming::Japanese ? kCalendarOrder[position] : position;
        if ((mask >> bit) & 1) {
            names += names.empty() ? "" : " ";
            names += dayName(bit, naming);
        }
    }
    return names;
}

std::string titleText(const DecodedBlock& block) {
    std::string_view title = asText(block.title);
    // A title made only of padding makes find_last_not_of return npos, and npos + 1 wraps to 0, so
    // the title is empty.
    return cp932ToUtf8(title.substr(0, title.find_last_not_of(static_cast<char>(kTitlePadding)) + 1));
}

std::string letterText(const LetterRecord& record) {
    const std::string_view bytes = asText(record.bytes);
    // The first kLetterTextOffset bytes are the letter; the text after them ends at the first zero
    // byte.
    return cp932ToUtf8(bytes.substr(0, kLetterTextOffset)) + ": " +
           cp932ToUtf8(untilZero(bytes.substr(kLetterTextOffset)));
}

std::string dollarText(const DollarRecord& record) {
    const std::string_view bytes = asText(record.bytes);
    std::string text = "$" + cp932ToUtf8(untilZero(bytes.substr(0, kDollarNameBytes))) + ":";
    for (std::size_t item = 0; item < kDollarItems; ++item) {
        const std::size_t at = dollarItemOffset(item);
        // kDollarItemsEnd in an item's mark byte ends the list early; a zero mark byte prints only
        // the value.
        if (record.bytes[at] == kDollarItemsEnd) {
            break;
        }
        text += ' ';
        if (record.bytes[at] != 0) {
            text += cp932ToUtf8(bytes.substr(at, 1));
        }
        const std::uint16_t value = wordAt(record.bytes, at + kDollarItemValueOffset);
        text += value == kDollarValueEquals ? std::string("=") : std::to_string(value);
    }
    return text;
}

}  // namespace tavenmori
