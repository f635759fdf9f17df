#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavenmori {

// Text conversion between UTF-8 and code page 932 (Shift_JIS), through glibc iconv.

// Where UTF-8 text holds a character that CP932 cannot: the byte offset in the input.
struct UnconvertibleText {
    std::size_t offset = 0;
};

Result<std::string, UnconvertibleText> utf8ToCp932(std::string_view utf8);

// For display: bytes that are not valid CP932 become U+FFFD.
std::string cp932ToUtf8(std::string_view cp932);

}  // namespace tavenmori
