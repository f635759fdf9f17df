/*
 * Turns bytes into lowercase hexadecimal text, high nibble first.
 */
#include "printable_text.h"

namespace tavenmori::cli {

std::string toHex(std::span<const std::uint8_t> bytes) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    // Two characters per byte: a byte of 0x3A appends '3' and then 'a'.
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace tavenmori::cli
