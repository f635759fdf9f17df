#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "conversion/timetable_records.h"

namespace tavenmori {

struct DecodedBlock {
    std::uint8_t dayMask = 0;
    std::array<std::uint8_t, kTitleBytes> title{};  // as stored: space-padded
    std::vector<Departure> departures;              // as stored: in time order

    bool operator==(const DecodedBlock&) const = default;
};

struct DecodedFile {
    std::vector<DollarRecord> dollars;
    std::vector<LetterRecord> letters;
    std::vector<DecodedBlock> blocks;  // in image order: the highest block index first, block 0 last

    bool operator==(const DecodedFile&) const = default;
};

struct DecodedImage {
    std::vector<DecodedFile> files;

    bool operator==(const DecodedImage&) const = default;
};

struct DecodeError {
    std::size_t offset = 0;  // where in the image the problem was found
    std::string reason;      // English, for logs and tools
};

class TimetableImageDecoder {
  public:
    // Reads an image back into its structure. Every offset and length is checked against the image and
    // against the layout the builder writes, so a malformed image is refused, never read out of bounds.
    static Result<DecodedImage, DecodeError> decode(std::span<const std::uint8_t> image);
};

}  // namespace tavenmori
