#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "conversion/timetable_error.h"

namespace tavenmori {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when it is not well formed or `bytes` is empty.
std::size_t utf8SequenceLength(std::string_view bytes);

// Whether a file without a byte-order mark is UTF-8: its bytes are well-formed UTF-8 and either hold a
// three- or four-byte sequence (every kana and kanji is one) or are not CP932. Two-byte sequences alone
// are also pairs of half-width katakana in Shift_JIS («ﾐｷ» is D0 B7), and plain ASCII is both.
bool readsAsUtf8(std::string_view bytes);

// The timetable's bytes in CP932. A file that starts with a byte-order mark (UTF-8, UTF-16 little- or
// big-endian) is converted from that encoding, and so is one that readsAsUtf8; other files are kept as
// they are. An error names the line that cannot be converted and leaves the path to the caller.
Result<std::string, TimetableError> toCp932Text(std::string_view content);

}  // namespace tavenmori
