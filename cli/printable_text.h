#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavenmori::cli {

// Bytes as lowercase hexadecimal, two digits each.
std::string toHex(std::span<const std::uint8_t> bytes);

// `text` as it may go to a terminal: every C0 control, DEL, C1 control (U+0080 to U+009F) and byte that is
// not part of well-formed UTF-8 is written as \xNN, one per byte, so that a file name can neither move the
// cursor nor retitle or clear the terminal. Everything else, Japanese included, is kept as it is.
std::string printable(std::string_view text);

// Each line of `text` (lines end in LF, the last one may not) made printable and ended with LF.
std::string printableLines(std::string_view text);

}  // namespace tavenmori::cli
