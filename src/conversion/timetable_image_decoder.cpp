/*
 * Reads a timetable image back into sections, record areas, blocks and departures, checking each
 * offset and length against both the image and the layout the builder writes. ImageParser holds
 * only a non-owning span of the image, so the bytes must stay alive during decode. parse walks the
 * sections from offset 0; parseSection reads the two record areas through parseRecords and then
 * follows the block chain through parseBlock. Sections and blocks must sit back to back, each link
 * naming the offset right after what precedes it, and the last section must be followed by the
 * final zero byte and nothing more. reasonText turns each DecodeError into an English sentence.
 */
#include "conversion/timetable_image_decoder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "conversion/timetable_image.h"

namespace tavenmori {
namespace {

// Formats lowercase hexadecimal with a 0x prefix; for example, 255 gives "0xff".
std::string hex(std::size_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), value, 16).ptr;
    return "0x" + std::string(digits.begin(), end);
}

std::string number(std::size_t value) {
    return std::to_string(value);
}

// found and expected default to zero for codes that carry no values.
DecodeError error(DecodeErrorCode code, std::size_t offset, std::size_t found = 0, std::size_t expected = 0) {
    return DecodeError{code, offset, found, expected};
}

// What can be wrong with an area of dollar or letter records.
struct RecordAreaErrors {
    DecodeErrorCode noRoomForEnd;
    DecodeErrorCode notWholeRecords;
    DecodeErrorCode tooMany;
    DecodeErrorCode pastEnd;
    DecodeErrorCode recordNotEnded;  // a letter's slot without its end byte
    DecodeErrorCode notEnded;
};

// Dollar records have no end byte of their own, so both not-ended cases report DollarsNotEnded.
constexpr RecordAreaErrors kDollarArea{
    DecodeErrorCode::NoRoomForDollarsEnd, DecodeErrorCode::DollarAreaNotWholeRecords,
    DecodeErrorCode::TooManyDollars,      DecodeErrorCode::DollarAreaPastEnd,
    DecodeErrorCode::DollarsNotEnded,     DecodeErrorCode::DollarsNotEnded};
// Letters tell a slot missing its end byte (LetterNotEnded) apart from an area missing its closing
// byte (LettersNotEnded).
constexpr RecordAreaErrors kLetterArea{
    DecodeErrorCode::NoRoomForLettersEnd, DecodeErrorCode::LetterAreaNotWholeRecords,
    DecodeErrorCode::TooManyLetters,      DecodeErrorCode::LetterAreaPastEnd,
    DecodeErrorCode::LetterNotEnded,      DecodeErrorCode::LettersNotEnded};

// Where a file section ends and what its first word says comes after it.
struct SectionEnd {
    std::uint16_t nextSection = 0;
    std::size_t end = 0;  // the offset right after the section's last block
};

// Decoding is read-only; the only state is the span, so every method is const and depends only on
// its arguments.
class ImageParser {
  public:
    explicit ImageParser(std::span<const std::uint8_t> image) : image_(image) {}

    Result<DecodedImage, DecodeError> parse() {
        if (image_.empty()) {
            return Failure{error(DecodeErrorCode::EmptyImage, 0)};
        }
        // Longer inputs are refused before parsing, so later offsets can be compared with the
        // image size alone.
        if (image_.size() > kImageCapacity) {
            return Failure{error(DecodeErrorCode::ImageTooLong, kImageCapacity, image_.size())};
        }
        DecodedImage decoded;
        std::size_t section = 0;
        while (true) {
            DecodedFile file;
            Result<SectionEnd, DecodeError> end = parseSection(section, file);
            if (!end) {
                return Failure{end.error()};
            }
            decoded.files.push_back(std::move(file));
            const SectionEnd& sectionEnd = end.value();
            // Only the last section is checked for the final zero byte; every other section must
            // be followed directly by the next one.
            if (sectionEnd.nextSection == kEndOfChain) {
                if (std::optional<DecodeError> problem = checkFinalZero(sectionEnd.end)) {
                    return Failure{*problem};
                }
                return decoded;
            }
            // The next section must start exactly where this one ends, so no gap or overlap can
            // pass.
            if (sectionEnd.nextSection != sectionEnd.end) {
                return Failure{error(DecodeErrorCode::NextSectionMisplaced, section + kNextSectionOffset,
                                     sectionEnd.nextSection, sectionEnd.end)};
            }
            // Every section takes at least one block, so this always moves forward.
            section = sectionEnd.end;
        }
    }

  private:
    // Written as a subtraction so offset plus count can never overflow. Example with a 10-byte
    // image: holds(8, 2) is true, holds(8, 3) is false, and holds(11, 0) is false.
    bool holds(std::size_t offset, std::size_t count) const {
        return offset <= image_.size() && count <= image_.size() - offset;
    }
    std::uint16_t word(std::size_t offset) const { return wordAt(image_, offset); }
    DecodeError pastEnd(DecodeErrorCode code, std::size_t offset) const {
        return error(code, offset, image_.size());
    }

    // The records from `start` up to the end byte before the offset that the word at `nextAreaWord` names,
    // each in a slot of `slotBytes`; a slot longer than its record ends it with kRecordsEnd.
    template <typename Record>
    std::optional<DecodeError> parseRecords(std::size_t start, std::size_t nextAreaWord,
                                            std::size_t slotBytes, std::size_t maxRecords,
                                            const RecordAreaErrors& errors,
                                            std::vector<Record>& records) const {
        // The area's end comes from the next area's offset word, not from the records, so a bad
        // word is caught before any record is copied.
        const std::size_t nextArea = word(nextAreaWord);
        // Example: a next-area word naming start itself leaves no room for the end byte and
        // reports noRoomForEnd.
        if (nextArea < start + kRecordsEndBytes) {
            return error(errors.noRoomForEnd, nextAreaWord, nextArea);
        }
        const std::size_t areaEnd = nextArea - kRecordsEndBytes;
        const std::size_t areaBytes = areaEnd - start;
        // For example, an area of three slots plus a few stray bytes fails here instead of
        // producing a partial record.
        if (areaBytes % slotBytes != 0) {
            return error(errors.notWholeRecords, nextAreaWord, areaBytes);
        }
        if (areaBytes / slotBytes > maxRecords) {
            return error(errors.tooMany, nextAreaWord);
        }
        // Bounds are checked for the whole area, end byte included, before the loop, so the
        // indexing below needs no further check.
        if (!holds(start, areaBytes + kRecordsEndBytes)) {
            return pastEnd(errors.pastEnd, start);
        }
        for (std::size_t at = start; at < areaEnd; at += slotBytes) {
            Record record;
            const std::size_t recordBytes = record.bytes.size();
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), recordBytes, record.bytes.begin());
            // This applies only where slots are longer than records; for dollar slots it never
            // fires.
            if (slotBytes > recordBytes && image_[at + recordBytes] != kRecordsEnd) {
                return error(errors.recordNotEnded, at + recordBytes);
            }
            records.push_back(record);
        }
        if (image_[areaEnd] != kRecordsEnd) {
            return error(errors.notEnded, areaEnd);
        }
        return std::nullopt;
    }

    // Both record areas are parsed before the blocks, and the first problem found ends the
    // section.
    Result<SectionEnd, DecodeError> parseSection(std::size_t section, DecodedFile& file) const {
        if (!holds(section, kSectionHeaderBytes)) {
            return Failure{pastEnd(DecodeErrorCode::SectionHeaderPastEnd, section)};
        }
        const std::uint16_t nextSection = word(section + kNextSectionOffset);
        const std::size_t letterSection = word(section + kLetterSectionOffset);
        const std::size_t blockSection = word(section + kBlockSectionOffset);

        if (std::optional<DecodeError> problem =
                parseRecords(section + kSectionHeaderBytes, section + kLetterSectionOffset,
                             kDollarRecordBytes, kMaxDollarRecords, kDollarArea, file.dollars)) {
            return Failure{*problem};
        }
        if (std::optional<DecodeError> problem =
                parseRecords(letterSection, section + kBlockSectionOffset, kLetterSlotBytes,
                             kMaxLetterRecords, kLetterArea, file.letters)) {
            return Failure{*problem};
        }

        std::size_t block = blockSection;
        while (true) {
            // Checked before each block is parsed, so a chain longer than kMaxDayBlocks fails at
            // the first block past the limit.
            if (file.blocks.size() == kMaxDayBlocks) {
                return Failure{error(DecodeErrorCode::TooManyBlocks, block)};
            }
            Result<std::size_t, DecodeError> end = parseBlock(block, blockSection, file);
            if (!end) {
                return Failure{end.error()};
            }
            // parseBlock has already checked the block header bounds, so reading the link word
            // here stays in range.
            const std::uint16_t link = word(block + kBlockLinkOffset);
            if (link == kEndOfChain) {
                return SectionEnd{nextSection, end.value()};
            }
            // A link must name the offset right after its block; anything else, including a
            // backward link that could loop, is refused.
            if (link != end.value()) {
                return Failure{
                    error(DecodeErrorCode::BlockLinkMisplaced, block + kBlockLinkOffset, link, end.value())};
            }
            block = end.value();
        }
    }

    // Returns the offset right after the block.
    Result<std::size_t, DecodeError> parseBlock(std::size_t block, std::size_t blockSection,
                                                DecodedFile& file) const {
        if (!holds(block, kBlockHeaderBytes)) {
            return Failure{pastEnd(DecodeErrorCode::BlockHeaderPastEnd, block)};
        }
        // Each block repeats its file's block section offset; a mismatch shows the block belongs
        // to another section or is misaligned.
        const std::size_t namedSection = word(block + kOwnBlockSectionOffset);
        if (namedSection != blockSection) {
            return Failure{error(DecodeErrorCode::WrongBlockSection, block + kOwnBlockSectionOffset,
                                 namedSection, blockSection)};
        }
        DecodedBlock decoded;
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(block + kBlockTitleOffset), kTitleBytes,
                    decoded.title.begin());
        decoded.dayMask = image_[block + kBlockDayMaskOffset];

        std::size_t at = block + kBlockHeaderBytes;
        // The count starts the way the builder's blockBytes counts an empty block and grows by
        // each departure's packedSize.
        std::size_t packed = packedSize(DayBlock{});  // counted as the reader counts it
        while (true) {
            if (!holds(at, kEndOfDeparturesBytes)) {
                return Failure{pastEnd(DecodeErrorCode::DeparturePastEnd, at)};
            }
            // The end word is tested before the time limit, so it is never taken as a time.
            if (word(at) == kEndOfDepartures) {
                file.blocks.push_back(std::move(decoded));
                return at + kEndOfDeparturesBytes;
            }
            if (word(at) > kMaxServiceMinutes) {
                return Failure{error(DecodeErrorCode::TimeTooLarge, at, word(at))};
            }
            Departure departure;
            departure.time = static_cast<ServiceMinutes>(word(at));
            const std::size_t marks = at + kDepartureTimeBytes;
            // Marks run to the next kMarksEnd byte anywhere before the image end; a departure with
            // no such byte fails as MarksPastEnd.
            const auto marksEnd =
                std::find(image_.begin() + static_cast<std::ptrdiff_t>(marks), image_.end(), kMarksEnd);
            if (marksEnd == image_.end()) {
                return Failure{pastEnd(DecodeErrorCode::MarksPastEnd, marks)};
            }
            departure.marks.assign(image_.begin() + static_cast<std::ptrdiff_t>(marks), marksEnd);
            packed += packedSize(departure);
            if (packed > kMaxBlockPackedBytes) {
                return Failure{error(DecodeErrorCode::BlockTooLarge, at)};
            }
            decoded.departures.push_back(std::move(departure));
            // The next departure starts just past the marks' end byte.
            at = static_cast<std::size_t>(marksEnd - image_.begin()) + sizeof kMarksEnd;
        }
    }

    // Enforces the image end: the byte at `at` must be zero and the image must end right after
    // kFinalZeroBytes.
    std::optional<DecodeError> checkFinalZero(std::size_t at) const {
        if (!holds(at, kFinalZeroBytes)) {
            return pastEnd(DecodeErrorCode::FinalZeroPastEnd, at);
        }
        if (image_[at] != 0) {
            return error(DecodeErrorCode::FinalByteNotZero, at);
        }
        const std::size_t end = at + kFinalZeroBytes;
        if (image_.size() != end) {
            return error(DecodeErrorCode::TrailingBytes, end, image_.size() - end);
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> image_;
};

// Example: offset 40 in a 32-byte image reads "block header at 40 runs past the end of the image
// (32 bytes)".
std::string pastEndText(std::string_view part, const DecodeError& error) {
    return std::string(part) + " at " + number(error.offset) + " runs past the end of the image (" +
           number(error.found) + " bytes)";
}

}  // namespace

std::string reasonText(const DecodeError& error) {
    switch (error.code) {
        case DecodeErrorCode::EmptyImage:
            return "empty image";
        case DecodeErrorCode::ImageTooLong:
            return "image of " + number(error.found) + " bytes is longer than " + number(kImageCapacity) +
                   " bytes";
        case DecodeErrorCode::SectionHeaderPastEnd:
            return pastEndText("file section header", error);
        case DecodeErrorCode::DollarAreaPastEnd:
            return pastEndText("dollar area", error);
        case DecodeErrorCode::LetterAreaPastEnd:
            return pastEndText("letter area", error);
        case DecodeErrorCode::BlockHeaderPastEnd:
            return pastEndText("block header", error);
        case DecodeErrorCode::DeparturePastEnd:
            return pastEndText("departure", error);
        case DecodeErrorCode::MarksPastEnd:
            return pastEndText("departure marks", error);
        case DecodeErrorCode::FinalZeroPastEnd:
            return pastEndText("final zero byte", error);
        case DecodeErrorCode::NoRoomForDollarsEnd:
            return "letter section offset " + number(error.found) +
                   " leaves no room for the end of the dollar records";
        case DecodeErrorCode::DollarAreaNotWholeRecords:
            return "dollar area of " + number(error.found) + " bytes is not a multiple of " +
                   number(kDollarRecordBytes);
        case DecodeErrorCode::TooManyDollars:
            return "more than " + number(kMaxDollarRecords) + " dollar records";
        case DecodeErrorCode::DollarsNotEnded:
            return "dollar records are not followed by a zero byte";
        case DecodeErrorCode::NoRoomForLettersEnd:
            return "block section offset " + number(error.found) +
                   " leaves no room for the end of the letter records";
        case DecodeErrorCode::LetterAreaNotWholeRecords:
            return "letter area of " + number(error.found) + " bytes is not a multiple of " +
                   number(kLetterSlotBytes);
        case DecodeErrorCode::TooManyLetters:
            return "more than " + number(kMaxLetterRecords) + " letter records";
        case DecodeErrorCode::LetterNotEnded:
            return "letter record is not followed by a zero byte";
        case DecodeErrorCode::LettersNotEnded:
            return "letter records are not followed by a zero byte";
        case DecodeErrorCode::TooManyBlocks:
            return "more than " + number(kMaxDayBlocks) + " blocks in one file";
        case DecodeErrorCode::BlockLinkMisplaced:
            return "block link " + number(error.found) + " does not point right after the block, at " +
                   number(error.expected);
        case DecodeErrorCode::WrongBlockSection:
            return "block names block section " + number(error.found) + " instead of " +
                   number(error.expected);
        case DecodeErrorCode::TimeTooLarge:
            return "departure time " + hex(error.found) + " is above " +
                   number(static_cast<std::size_t>(kMaxServiceMinutes));
        case DecodeErrorCode::BlockTooLarge:
            return "block departures take more than " + number(kMaxBlockPackedBytes) + " bytes";
        case DecodeErrorCode::NextSectionMisplaced:
            return "next section offset " + number(error.found) +
                   " does not follow the section's last block at " + number(error.expected);
        case DecodeErrorCode::FinalByteNotZero:
            return "the last section is not followed by the final zero byte";
        case DecodeErrorCode::TrailingBytes:
            return number(error.found) + " trailing bytes after the final zero byte";
    }
    // Reached only for a code outside the listed values.
    return "malformed image";
}

// Each call builds a fresh parser, so decodes share no state.
Result<DecodedImage, DecodeError> TimetableImageDecoder::decode(std::span<const std::uint8_t> image) {
    return ImageParser(image).parse();
}

}  // namespace tavenmori
