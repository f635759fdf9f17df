#pragma once

// The byte layout of the timetable image and of the records it carries. Every offset stored in the image
// is absolute, and every 16-bit value is little-endian.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavenmori {

// The image.
inline constexpr std::size_t kImageCapacity = 20001;  // offsets 0 to 20000
inline constexpr std::size_t kLastImageOffset =
    kImageCapacity - 1;                               // where the final zero byte may sit at most
inline constexpr std::size_t kFinalZeroBytes = 1;     // after the last file section
inline constexpr std::uint16_t kEndOfChain = 0xFFFF;  // the link of the last file section and of block 0

// A file section, one per file; offsets from the section's start.
inline constexpr std::size_t kNextSectionOffset = 0;    // word: the next file section
inline constexpr std::size_t kLetterSectionOffset = 2;  // word: the file's letter section
inline constexpr std::size_t kBlockSectionOffset = 4;   // word: the file's block section
inline constexpr std::size_t kSectionHeaderBytes = 6;   // the dollar records follow the three words
// One zero byte ends the dollar records, one follows each letter record, and one ends the letter records.
inline constexpr std::uint8_t kRecordsEnd = 0;
inline constexpr std::size_t kRecordsEndBytes = 1;

// A dollar record: a name, its zero byte, up to four items (mark byte, value word), then kDollarItemsEnd.
inline constexpr std::size_t kDollarRecordBytes = 28;
inline constexpr std::size_t kDollarNameBytes = 12;
inline constexpr std::size_t kDollarItemsOffset = kDollarNameBytes + 1;
inline constexpr std::size_t kDollarItemBytes = 3;
inline constexpr std::size_t kDollarItemValueOffset = 1;  // after the item's mark byte
inline constexpr std::size_t kDollarItems = 4;
inline constexpr std::uint8_t kDollarItemsEnd = 0xFF;
inline constexpr std::uint16_t kDollarValueEquals = 0xFFFF;  // an item written as "="

constexpr std::size_t dollarItemOffset(std::size_t item) {
    return kDollarItemsOffset + kDollarItemBytes * item;
}

// A letter record: the letter, then its text zero-padded. In the image each takes one more byte, its end.
inline constexpr std::size_t kLetterRecordBytes = 21;
inline constexpr std::size_t kLetterTextOffset = 1;
inline constexpr std::size_t kLetterTextBytes = kLetterRecordBytes - kLetterTextOffset;
inline constexpr std::size_t kLetterSlotBytes = kLetterRecordBytes + kRecordsEndBytes;

// A section without records, up to its first block.
inline constexpr std::size_t kEmptySectionBytes = kSectionHeaderBytes + 2 * kRecordsEndBytes;

// A block, one per day block, from the highest index down to block 0; offsets from the block's start.
inline constexpr std::size_t kBlockLinkOffset = 0;        // word: the next block of the file
inline constexpr std::size_t kOwnBlockSectionOffset = 2;  // word: the file's block section again
inline constexpr std::size_t kBlockTitleOffset = 4;       // kTitleBytes, padded with kTitlePadding
inline constexpr std::size_t kTitleBytes = 18;
inline constexpr std::uint8_t kTitlePadding = 0x20;
inline constexpr std::size_t kBlockDayMaskOffset = kBlockTitleOffset + kTitleBytes;
inline constexpr std::size_t kBlockHeaderBytes = kBlockDayMaskOffset + 1;  // the departures follow
inline constexpr std::uint16_t kEndOfDepartures = 0xFFFF;
inline constexpr std::size_t kEndOfDeparturesBytes = 2;
inline constexpr std::size_t kEmptyBlockBytes = kBlockHeaderBytes + kEndOfDeparturesBytes;

// A departure: its time (a word), its mark bytes, then kMarksEnd.
inline constexpr std::size_t kDepartureTimeBytes = 2;
inline constexpr std::uint8_t kMarksEnd = 0;
inline constexpr std::size_t kDepartureFrameBytes = kDepartureTimeBytes + 1;  // all but the marks

// The little-endian word at `offset`; the caller has checked that both bytes are there.
inline std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void putWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace tavenmori
