#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavenmori::cli {

// Writes `bytes` to the file `path` names or leads to through symbolic links, through a temporary file in
// that file's directory, flushed to disk and then renamed over it: the file is either left as it was or
// replaced whole, and keeps its mode (and, for root, its owner). Anything but a regular file is refused.
// Returns the byte count.
Result<std::size_t, std::string> writeFileAtomically(const std::string& path,
                                                     std::span<const std::uint8_t> bytes);

// Reads an image file, up to one byte more than an image can hold so that an oversized file is seen
// as such without reading all of it.
Result<std::vector<std::uint8_t>, std::string> readImageFile(const std::string& path);

}  // namespace tavenmori::cli
