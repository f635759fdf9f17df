#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "conversion/timetable_error.h"
#include "conversion/timetable_image_layout.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

struct TimetableImage {
    std::array<std::uint8_t, kImageCapacity> bytes{};
    std::size_t length = 0;

    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

enum class BuildErrorCode {
    NoFiles,
    NoDayBlocks,    // the file at fileIndex
    ImageTooLarge,  // the file at fileIndex would carry the image past kLastImageOffset
};

struct BuildError {
    BuildErrorCode code = BuildErrorCode::NoFiles;
    std::size_t fileIndex = 0;  // 0-based position in the list
    // ImageTooLarge: the length the image would need with the files up to fileIndex.
    std::size_t imageBytes = 0;

    bool operator==(const BuildError&) const = default;
};

// The build error as the user sees it, for the file at `path` (the one at the error's fileIndex).
TimetableError asTimetableError(const BuildError& error, std::string path);

class TimetableImageBuilder {
  public:
    // Packs the files, in list order, into one image. Never produces an image past kImageCapacity.
    static Result<TimetableImage, BuildError> build(std::span<const TimetableFileData> files);
};

}  // namespace tavenmori
