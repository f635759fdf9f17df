#include "conversion/timetable_image_decoder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "conversion/timetable_image.h"

namespace tavenmori {
namespace {

constexpr std::size_t kSectionHeaderBytes = 6;                  // next section, L, K
constexpr std::size_t kBlockHeaderBytes = 4 + kTitleBytes + 1;  // link, K, title, day mask
constexpr std::size_t kLetterSlotBytes = kLetterRecordBytes + 1;
constexpr std::uint8_t kEndOfDepartures = 0xFF;
constexpr std::uint8_t kNegativeTimeBit = 0x80;

std::string hex(std::uint16_t value) {
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), value, 16).ptr;
    return "0x" + std::string(digits.begin(), end);
}

DecodeError error(std::size_t offset, std::string reason) {
    return DecodeError{offset, std::move(reason)};
}

// Where a file section ends and what its first word says comes after it.
struct SectionEnd {
    std::uint16_t nextSection = 0;
    std::size_t end = 0;  // the offset right after the section's last block
};

class ImageParser {
  public:
    explicit ImageParser(std::span<const std::uint8_t> image) : image_(image) {}

    Result<DecodedImage, DecodeError> parse() {
        if (image_.empty()) {
            return Failure{error(0, "empty image")};
        }
        if (image_.size() > kImageCapacity) {
            return Failure{error(kImageCapacity, "image of " + std::to_string(image_.size()) +
                                                     " bytes is longer than " +
                                                     std::to_string(kImageCapacity) + " bytes")};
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
            if (sectionEnd.nextSection == kEndOfChain) {
                if (std::optional<DecodeError> problem = checkFinalZero(sectionEnd.end)) {
                    return Failure{*problem};
                }
                return decoded;
            }
            if (sectionEnd.nextSection != sectionEnd.end) {
                return Failure{error(section, "next section offset " +
                                                  std::to_string(sectionEnd.nextSection) +
                                                  " does not follow the section's last block at " +
                                                  std::to_string(sectionEnd.end))};
            }
            // Every section takes at least one block, so this always moves forward.
            section = sectionEnd.end;
        }
    }

  private:
    bool holds(std::size_t offset, std::size_t count) const {
        return offset <= image_.size() && count <= image_.size() - offset;
    }
    std::uint16_t word(std::size_t offset) const {
        return static_cast<std::uint16_t>(image_[offset] | (image_[offset + 1] << 8));
    }
    DecodeError truncated(std::size_t offset, const std::string& what) const {
        return error(offset, what + " at " + std::to_string(offset) + " runs past the end of the image (" +
                                 std::to_string(image_.size()) + " bytes)");
    }

    Result<SectionEnd, DecodeError> parseSection(std::size_t section, DecodedFile& file) const {
        if (!holds(section, kSectionHeaderBytes)) {
            return Failure{truncated(section, "file section header")};
        }
        const std::uint16_t nextSection = word(section);
        const std::size_t letters = word(section + 2);
        const std::size_t blocks = word(section + 4);

        const std::size_t dollars = section + kSectionHeaderBytes;
        if (letters < dollars + 1) {
            return Failure{error(section + 2, "letter section offset " + std::to_string(letters) +
                                                  " leaves no room for the end of the dollar records")};
        }
        const std::size_t dollarBytes = letters - 1 - dollars;
        if (dollarBytes % kDollarRecordBytes != 0) {
            return Failure{error(section + 2, "dollar area of " + std::to_string(dollarBytes) +
                                                  " bytes is not a multiple of " +
                                                  std::to_string(kDollarRecordBytes))};
        }
        if (dollarBytes / kDollarRecordBytes > kMaxDollarRecords) {
            return Failure{
                error(section + 2, "more than " + std::to_string(kMaxDollarRecords) + " dollar records")};
        }
        if (!holds(dollars, dollarBytes + 1)) {
            return Failure{truncated(dollars, "dollar area")};
        }
        for (std::size_t at = dollars; at < letters - 1; at += kDollarRecordBytes) {
            DollarRecord record;
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), kDollarRecordBytes,
                        record.bytes.begin());
            file.dollars.push_back(record);
        }
        if (image_[letters - 1] != 0) {
            return Failure{error(letters - 1, "dollar records are not followed by a zero byte")};
        }

        if (blocks < letters + 1) {
            return Failure{error(section + 4, "block section offset " + std::to_string(blocks) +
                                                  " leaves no room for the end of the letter records")};
        }
        const std::size_t letterBytes = blocks - 1 - letters;
        if (letterBytes % kLetterSlotBytes != 0) {
            return Failure{error(section + 4, "letter area of " + std::to_string(letterBytes) +
                                                  " bytes is not a multiple of " +
                                                  std::to_string(kLetterSlotBytes))};
        }
        if (letterBytes / kLetterSlotBytes > kMaxLetterRecords) {
            return Failure{
                error(section + 4, "more than " + std::to_string(kMaxLetterRecords) + " letter records")};
        }
        if (!holds(letters, letterBytes + 1)) {
            return Failure{truncated(letters, "letter area")};
        }
        for (std::size_t at = letters; at < blocks - 1; at += kLetterSlotBytes) {
            LetterRecord record;
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), kLetterRecordBytes,
                        record.bytes.begin());
            if (image_[at + kLetterRecordBytes] != 0) {
                return Failure{
                    error(at + kLetterRecordBytes, "letter record is not followed by a zero byte")};
            }
            file.letters.push_back(record);
        }
        if (image_[blocks - 1] != 0) {
            return Failure{error(blocks - 1, "letter records are not followed by a zero byte")};
        }

        std::size_t block = blocks;
        while (true) {
            if (file.blocks.size() == kMaxDayBlocks) {
                return Failure{
                    error(block, "more than " + std::to_string(kMaxDayBlocks) + " blocks in one file")};
            }
            Result<std::size_t, DecodeError> end = parseBlock(block, blocks, file);
            if (!end) {
                return Failure{end.error()};
            }
            const std::uint16_t link = word(block);
            if (link == kEndOfChain) {
                return SectionEnd{nextSection, end.value()};
            }
            if (link != end.value()) {
                return Failure{error(block, "block link " + std::to_string(link) +
                                                " does not point right after the block, at " +
                                                std::to_string(end.value()))};
            }
            block = end.value();
        }
    }

    // Returns the offset right after the block.
    Result<std::size_t, DecodeError> parseBlock(std::size_t block, std::size_t blockSection,
                                                DecodedFile& file) const {
        if (!holds(block, kBlockHeaderBytes)) {
            return Failure{truncated(block, "block header")};
        }
        if (word(block + 2) != blockSection) {
            return Failure{error(block + 2, "block names block section " + std::to_string(word(block + 2)) +
                                                " instead of " + std::to_string(blockSection))};
        }
        DecodedBlock decoded;
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(block + 4), kTitleBytes,
                    decoded.title.begin());
        decoded.dayMask = image_[block + 4 + kTitleBytes];

        std::size_t at = block + kBlockHeaderBytes;
        std::size_t packed = 1;
        while (true) {
            if (!holds(at, 2)) {
                return Failure{truncated(at, "departure")};
            }
            if (image_[at] == kEndOfDepartures && image_[at + 1] == kEndOfDepartures) {
                file.blocks.push_back(std::move(decoded));
                return at + 2;
            }
            if ((image_[at + 1] & kNegativeTimeBit) != 0) {
                return Failure{error(at, "departure time " + hex(word(at)) + " is above " +
                                             std::to_string(kMaxServiceMinutes))};
            }
            Departure departure;
            departure.time = static_cast<ServiceMinutes>(word(at));
            const std::size_t marks = at + 2;
            const auto markEnd =
                std::find(image_.begin() + static_cast<std::ptrdiff_t>(marks), image_.end(), 0);
            if (markEnd == image_.end()) {
                return Failure{truncated(marks, "departure marks")};
            }
            departure.marks.assign(image_.begin() + static_cast<std::ptrdiff_t>(marks), markEnd);
            packed += 3 + departure.marks.size();
            if (packed > kMaxBlockPackedBytes) {
                return Failure{error(at, "block departures take more than " +
                                             std::to_string(kMaxBlockPackedBytes) + " bytes")};
            }
            decoded.departures.push_back(std::move(departure));
            at = static_cast<std::size_t>(markEnd - image_.begin()) + 1;
        }
    }

    std::optional<DecodeError> checkFinalZero(std::size_t at) const {
        if (!holds(at, 1)) {
            return truncated(at, "final zero byte");
        }
        if (image_[at] != 0) {
            return error(at, "the last section is not followed by the final zero byte");
        }
        if (image_.size() != at + 1) {
            return error(
                at + 1, std::to_string(image_.size() - at - 1) + " trailing bytes after the final zero byte");
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> image_;
};

}  // namespace

Result<DecodedImage, DecodeError> TimetableImageDecoder::decode(std::span<const std::uint8_t> image) {
    return ImageParser(image).parse();
}

}  // namespace tavenmori
