#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "conversion/read_error.h"

namespace tavenmori {

// Whether the bytes are UTF-8 text that is not plain ASCII: every sequence well formed (no overlong
// forms, no surrogates, nothing above U+10FFFF) and at least one of them longer than one byte.
bool isMultibyteUtf8(std::string_view bytes);

// The timetable's bytes in CP932. A file that starts with the UTF-8 byte-order mark, or that is UTF-8
// with at least one non-ASCII character, is converted; ASCII and Shift_JIS files are kept as they are.
// An error names the line that cannot be converted and leaves the path to the caller.
Result<std::string, ReadError> toCp932Text(std::string_view content);

}  // namespace tavenmori
