/*
 * Packs a list of TimetableFileData into one fixed-capacity TimetableImage. build first adds up
 * sectionBytes for every file and refuses the list before writing if it would pass
 * kLastImageOffset, which is what lets ImageWriter rely on asserts alone. It then writes one
 * section per file back to back. Offsets not yet known, such as the section header words and block
 * links, are skipped and later filled in with wordAt. Sections are chained by a next-section word
 * and blocks by a link word, with kEndOfChain ending each chain. The final zero bytes are never
 * written; they come from the zero-initialised byte array.
 */
#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_image.h"

namespace tavenmori {

namespace {

// A block's packed size counts its departures and one byte more, as an empty block's does.
std::size_t blockBytes(const DayBlock& block) {
    return kEmptyBlockBytes + packedSize(block) - packedSize(DayBlock{});
}

// This sum has to match what writeSection writes for the file exactly, because build uses it as
// the only bound on the writer.
std::size_t sectionBytes(const TimetableFileData& file) {
    std::size_t size = kEmptySectionBytes + kDollarRecordBytes * file.dollars.size() +
                       kLetterSlotBytes * file.letters.size();
    for (const DayBlock& block : file.blocks) {
        size += blockBytes(block);
    }
    return size;
}

// Writes forward from a position; every offset it is given has been checked against the capacity.
class ImageWriter {
  public:
    explicit ImageWriter(TimetableImage& image) : image_(image) {}

    std::size_t position() const { return position_; }
    // Skipped bytes stay zero in a fresh image until wordAt fills them.
    void skip(std::size_t count) { position_ += count; }

    void byte(std::uint8_t value) {
        assert(position_ < kImageCapacity);
        image_.bytes[position_++] = value;
    }
    void word(std::uint16_t value) {
        wordAt(position_, value);
        position_ += 2;
    }
    // Writes without moving the position; used to fill header words and links once the offsets
    // they name are known.
    void wordAt(std::size_t offset, std::uint16_t value) {
        assert(offset + 1 < kImageCapacity);
        putWord(image_.bytes, offset, value);
    }
    template <typename Bytes>
    void bytes(const Bytes& values) {
        for (const auto value : values) {
            byte(static_cast<std::uint8_t>(value));
        }
    }

  private:
    TimetableImage& image_;
    std::size_t position_ = 0;
};

// An empty title borrows block 0's title; the title is cut to kTitleBytes or padded up to it, so a
// two-character title gets kTitleBytes minus two padding bytes.
void writeTitle(ImageWriter& writer, const DayBlock& block, const DayBlock& defaultBlock) {
    const std::string& title = block.title.empty() ? defaultBlock.title : block.title;
    const std::size_t length = std::min(title.size(), kTitleBytes);
    writer.bytes(std::string_view(title).substr(0, length));
    for (std::size_t i = length; i < kTitleBytes; ++i) {
        writer.byte(kTitlePadding);
    }
}

void writeBlock(ImageWriter& writer, const DayBlock& block, const DayBlock& defaultBlock,
                std::uint16_t blockSection) {
    writer.skip(kOwnBlockSectionOffset);  // the link, stored once the block's end is known
    writer.word(blockSection);
    writeTitle(writer, block, defaultBlock);
    writer.byte(block.dayMask);

    // Sorting pointers leaves the file data untouched; the stable sort keeps departures with equal
    // times in list order.
    std::vector<const Departure*> departures;
    departures.reserve(block.departures.size());
    for (const Departure& departure : block.departures) {
        departures.push_back(&departure);
    }
    std::stable_sort(departures.begin(), departures.end(),
                     [](const Departure* a, const Departure* b) { return a->time < b->time; });
    for (const Departure* departure : departures) {
        writer.word(static_cast<std::uint16_t>(departure->time));
        writer.bytes(departure->marks);
        writer.byte(kMarksEnd);
    }
    writer.word(kEndOfDepartures);
}

// Writes, in order, the header (filled in last), the dollar records and their end byte, each
// letter record with its own end byte, the end byte of the letter area, then the blocks.
void writeSection(ImageWriter& writer, const TimetableFileData& file, bool last) {
    const std::size_t section = writer.position();
    writer.skip(kSectionHeaderBytes);
    for (const DollarRecord& record : file.dollars) {
        writer.bytes(record.bytes);
    }
    writer.byte(kRecordsEnd);
    // The letter area starts right after the dollar area's end byte.
    writer.wordAt(section + kLetterSectionOffset, static_cast<std::uint16_t>(writer.position()));
    for (const LetterRecord& record : file.letters) {
        writer.bytes(record.bytes);
        writer.byte(kRecordsEnd);
    }
    writer.byte(kRecordsEnd);
    // The block section offset goes into the header and into every block, and the decoder compares
    // the two.
    const auto blockSection = static_cast<std::uint16_t>(writer.position());
    writer.wordAt(section + kBlockSectionOffset, blockSection);

    std::size_t lastBlock = 0;
    // Blocks are written from the last index down, so block 0 comes last in the image.
    for (std::size_t index = file.blocks.size(); index-- > 0;) {
        lastBlock = writer.position();
        writeBlock(writer, file.blocks[index], file.blocks.front(), blockSection);
        // Each link first points right after its block; the next statement overwrites the link of
        // the last block written, block 0, with kEndOfChain.
        writer.wordAt(lastBlock + kBlockLinkOffset, static_cast<std::uint16_t>(writer.position()));
    }
    // build refuses files without blocks, so lastBlock always names a written block here.
    writer.wordAt(lastBlock + kBlockLinkOffset, kEndOfChain);
    writer.wordAt(section + kNextSectionOffset,
                  last ? kEndOfChain : static_cast<std::uint16_t>(writer.position()));
}

}  // namespace

Result<TimetableImage, BuildError> TimetableImageBuilder::build(std::span<const TimetableFileData> files) {
    // All checks run before anything is written, so a refused list leaves no partly built image.
    if (files.empty()) {
        return Failure{BuildError{BuildErrorCode::NoFiles}};
    }
    std::size_t end = 0;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index].blocks.empty()) {
            return Failure{BuildError{BuildErrorCode::NoDayBlocks, index}};
        }
        end += sectionBytes(files[index]);
        if (end > kLastImageOffset) {
            // Example: sections of 3000 and 2000 bytes with a limit below 5000 fail at index 1,
            // reporting 5000 plus kFinalZeroBytes.
            return Failure{BuildError{BuildErrorCode::ImageTooLarge, index, end + kFinalZeroBytes}};
        }
    }

    TimetableImage image;
    ImageWriter writer(image);
    for (std::size_t index = 0; index < files.size(); ++index) {
        writeSection(writer, files[index], index + 1 == files.size());
    }
    image.length = writer.position() + kFinalZeroBytes;  // already zero
    return image;
}

// The fileCount for ImageTooLarge counts files up to and including the failing one; for example,
// fileIndex 2 gives 3.
TimetableError asTimetableError(const BuildError& error, std::string path) {
    TimetableError converted{.path = std::move(path)};
    switch (error.code) {
        case BuildErrorCode::NoFiles:
            converted.code = TimetableErrorCode::NoTimetables;
            break;
        case BuildErrorCode::NoDayBlocks:
            converted.code = TimetableErrorCode::NoDayBlocks;
            break;
        case BuildErrorCode::ImageTooLarge:
            converted.code = TimetableErrorCode::ImageTooLarge;
            converted.value = static_cast<long long>(error.imageBytes);
            converted.fileCount = error.fileIndex + 1;
            break;
    }
    return converted;
}

}  // namespace tavenmori
