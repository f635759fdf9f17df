#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

inline constexpr std::size_t kImageCapacity = 20001;  // offsets 0 to 20000
inline constexpr std::uint16_t kEndOfChain = 0xFFFF;

struct TimetableImage {
    std::array<std::uint8_t, kImageCapacity> bytes{};
    std::size_t length = 0;

    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

// The image would not fit: `fileIndex` is the 0-based list position of the file that would carry it
// past offset 20000 (or of the offending file for any other reason).
struct BuildError {
    std::size_t fileIndex = 0;
    std::string reason;  // Japanese, UTF-8
};

class TimetableImageBuilder {
  public:
    // Packs the files, in list order, into one image. Never produces an image past kImageCapacity.
    static Result<TimetableImage, BuildError> build(std::span<const TimetableFileData> files);
};

}  // namespace tavenmori
