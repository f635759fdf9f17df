#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavenmori::cli {

// Writes `bytes` to `path` through a temporary file in the same directory, flushed to disk and then
// renamed over `path`: the file is either left as it was or replaced whole. Returns the byte count.
Result<std::size_t, std::string> writeFileAtomically(const std::string& path,
                                                     std::span<const std::uint8_t> bytes);

// Reads an image file, up to one byte more than an image can hold so that an oversized file is seen
// as such without reading all of it.
Result<std::vector<std::uint8_t>, std::string> readImageFile(const std::string& path);

}  // namespace tavenmori::cli
