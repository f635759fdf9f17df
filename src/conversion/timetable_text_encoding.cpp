/*
 * Turns a timetable's bytes into CP932 text. toCp932Text picks the source encoding from a
 * byte-order mark, or else from readsAsUtf8's guess. UTF-16 goes through UTF-8 first, so every
 * error counts lines in UTF-8 text. utf8SequenceLength checks one sequence at a time. It serves
 * both the guess and the error reports, which tell broken UTF-8 apart from characters that CP932
 * lacks.
 */
#include "conversion/timetable_text_encoding.h"

#include <algorithm>
#include <cstdint>

#include "conversion/cp932.h"
#include "conversion/timetable_line.h"

namespace tavenmori {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianByteOrderMark = "\xFE\xFF";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

Result<std::string, TimetableError> utf8ToCp932Text(std::string_view utf8) {
    auto converted = utf8ToCp932(utf8);
    if (!converted) {
        const std::size_t offset = converted.error().offset;
        // A failure at a well-formed sequence means the character has no CP932 form; a failure at
        // a broken one means the UTF-8 itself is bad. The min keeps substr in range when the
        // offset is the text's end.
        const bool malformed = utf8SequenceLength(utf8.substr(std::min(offset, utf8.size()))) == 0;
        return Failure{TimetableError{
            .code = malformed ? TimetableErrorCode::MalformedUtf8 : TimetableErrorCode::NotInShiftJis,
            .line = lineNumberAt(utf8, offset)}};
    }
    return std::move(converted).value();
}

// Through UTF-8, whose lines are the file's lines.
Result<std::string, TimetableError> utf16ToCp932Text(std::string_view utf16, Utf16ByteOrder order) {
    const auto utf8 = utf16ToUtf8(utf16, order);
    if (!utf8) {
        // The text before the bad bytes converts; its line breaks say on which line they are.
        const auto before = utf16ToUtf8(utf16.substr(0, utf8.error().offset), order);
        const int line = before ? lineNumberAt(before.value(), before.value().size()) : 1;
        return Failure{TimetableError{.code = TimetableErrorCode::MalformedUtf16, .line = line}};
    }
    return utf8ToCp932Text(utf8.value());
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not well formed.
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte)) {
            return 0;
        }
        // Each continuation byte adds six bits: E3 81 82 gives 0x3 << 12 | 0x01 << 6 | 0x02 =
        // 0x3042.
        value = value << 6 | (byte & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // This refuses overlong forms, surrogates and values past U+10FFFF. C0 80, for example,
    // decodes to 0, which is below the two-byte minimum 0x80.
    if (value < minimum || surrogate || value > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool readsAsUtf8(std::string_view bytes) {
    std::size_t longest = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t length = utf8SequenceLength(rest);
        if (length == 0) {
            return false;
        }
        longest = std::max(longest, length);
        rest.remove_prefix(length);
    }
    // With only two-byte sequences the bytes may equally be Shift_JIS, so UTF-8 wins only when
    // isCp932 refuses them. Plain ASCII (longest 1) and empty input (longest 0) are not taken as
    // UTF-8.
    return longest >= 3 || (longest == 2 && !isCp932(bytes));
}

Result<std::string, TimetableError> toCp932Text(std::string_view content) {
    // Byte-order marks are checked before any guessing, and each mark is stripped before
    // conversion.
    if (content.starts_with(kUtf16LittleEndianByteOrderMark)) {
        return utf16ToCp932Text(content.substr(kUtf16LittleEndianByteOrderMark.size()),
                                Utf16ByteOrder::LittleEndian);
    }
    if (content.starts_with(kUtf16BigEndianByteOrderMark)) {
        return utf16ToCp932Text(content.substr(kUtf16BigEndianByteOrderMark.size()),
                                Utf16ByteOrder::BigEndian);
    }
    if (content.starts_with(kUtf8ByteOrderMark)) {
        return utf8ToCp932Text(content.substr(kUtf8ByteOrderMark.size()));
    }
    if (readsAsUtf8(content)) {
        return utf8ToCp932Text(content);
    }
    // Neither marked nor UTF-8: the bytes are taken as CP932 already, with no check of them here.
    return std::string(content);
}

}  // namespace tavenmori
