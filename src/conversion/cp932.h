#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavenmori {

// Text conversion between UTF-8, UTF-16 and code page 932 (Shift_JIS), through glibc iconv.

// Where the input holds a byte sequence that is not well formed or a character that the output cannot
// hold: the byte offset in the input.
struct UnconvertibleText {
    std::size_t offset = 0;
};

Result<std::string, UnconvertibleText> utf8ToCp932(std::string_view utf8);

enum class Utf16ByteOrder { LittleEndian, BigEndian };

// UTF-16 without a byte-order mark to UTF-8. An odd byte count and an unpaired surrogate are not well
// formed.
Result<std::string, UnconvertibleText> utf16ToUtf8(std::string_view utf16, Utf16ByteOrder order);

// Whether every byte is part of a character that CP932 defines.
bool isCp932(std::string_view bytes);

// For display: bytes that are not valid CP932 become U+FFFD.
std::string cp932ToUtf8(std::string_view cp932);

}  // namespace tavenmori
