#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "conversion/printable_text.h"

namespace tavenmori::cli {

// Bytes as lowercase hexadecimal, two digits each.
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace tavenmori::cli
