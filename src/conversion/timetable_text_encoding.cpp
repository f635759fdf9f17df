#include "conversion/timetable_text_encoding.h"

#include <cstdint>

#include "conversion/cp932.h"
#include "conversion/timetable_line.h"

namespace tavenmori {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of `bytes`, 0 when it is not well formed.
std::size_t sequenceLength(std::string_view bytes) {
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
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(byte)) {
            return 0;
        }
        value = value << 6 | (byte & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < minimum || surrogate || value > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

bool isMultibyteUtf8(std::string_view bytes) {
    bool multibyte = false;
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        multibyte = multibyte || length > 1;
        bytes.remove_prefix(length);
    }
    return multibyte;
}

Result<std::string, ReadError> toCp932Text(std::string_view content) {
    const bool byteOrderMark = content.starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark) {
        content.remove_prefix(kUtf8ByteOrderMark.size());
    } else if (!isMultibyteUtf8(content)) {
        return std::string(content);
    }
    auto converted = utf8ToCp932(content);
    if (!converted) {
        const std::size_t offset = converted.error().offset;
        const bool malformed = offset < content.size() && sequenceLength(content.substr(offset)) == 0;
        return Failure{
            ReadError{.code = malformed ? ReadErrorCode::MalformedUtf8 : ReadErrorCode::NotInShiftJis,
                      .line = lineNumberAt(content, offset)}};
    }
    return std::move(converted).value();
}

}  // namespace tavenmori
