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

// What is wrong with an image. The values of a DecodeError that each code uses are named beside it.
enum class DecodeErrorCode {
    EmptyImage,
    ImageTooLong,               // found: the image's length
    SectionHeaderPastEnd,       // found: the image's length, for each PastEnd
    DollarAreaPastEnd,          //
    LetterAreaPastEnd,          //
    BlockHeaderPastEnd,         //
    DeparturePastEnd,           //
    MarksPastEnd,               //
    FinalZeroPastEnd,           //
    NoRoomForDollarsEnd,        // found: the letter section's offset
    DollarAreaNotWholeRecords,  // found: the dollar area's size
    TooManyDollars,             //
    DollarsNotEnded,            //
    NoRoomForLettersEnd,        // found: the block section's offset
    LetterAreaNotWholeRecords,  // found: the letter area's size
    TooManyLetters,             //
    LetterNotEnded,             //
    LettersNotEnded,            //
    TooManyBlocks,              //
    BlockLinkMisplaced,         // found: the link, expected: the offset right after the block
    WrongBlockSection,          // found: the block section the block names, expected: the file's
    TimeTooLarge,               // found: the time word
    BlockTooLarge,              //
    NextSectionMisplaced,       // found: the link, expected: the offset right after the section
    FinalByteNotZero,           //
    TrailingBytes,              // found: how many bytes follow the final zero byte
};

struct DecodeError {
    DecodeErrorCode code = DecodeErrorCode::EmptyImage;
    std::size_t offset = 0;  // where in the image the problem was found
    std::size_t found = 0;
    std::size_t expected = 0;

    bool operator==(const DecodeError&) const = default;
};

// The reason in English, for logs and tools.
std::string reasonText(const DecodeError& error);

class TimetableImageDecoder {
  public:
    // Reads an image back into its structure. Every offset and length is checked against the image and
    // against the layout the builder writes, so a malformed image is refused, never read out of bounds.
    static Result<DecodedImage, DecodeError> decode(std::span<const std::uint8_t> image);
};

}  // namespace tavenmori
