#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_image.h"

namespace tavenmori {

namespace {

constexpr std::size_t kLastOffset = kImageCapacity - 1;         // where the final zero byte may sit at most
constexpr std::size_t kSectionHeaderBytes = 6;                  // next section, letter section, block section
constexpr std::size_t kBlockHeaderBytes = 4 + kTitleBytes + 1;  // link, K, title, day mask
constexpr std::uint16_t kDeparturesEnd = 0xFFFF;
constexpr std::uint8_t kTitlePadding = 0x20;

// The departures with their two-byte end marker take one byte more than the block's packed size.
std::size_t blockBytes(const DayBlock& block) {
    return kBlockHeaderBytes + packedSize(block) + 1;
}

std::size_t sectionBytes(const TimetableFileData& file) {
    std::size_t size = kSectionHeaderBytes + kDollarRecordBytes * file.dollars.size() + 1 +
                       (kLetterRecordBytes + 1) * file.letters.size() + 1;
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
    void skip(std::size_t count) { position_ += count; }

    void byte(std::uint8_t value) {
        assert(position_ < kImageCapacity);
        image_.bytes[position_++] = value;
    }
    void word(std::uint16_t value) {
        wordAt(position_, value);
        position_ += 2;
    }
    void wordAt(std::size_t offset, std::uint16_t value) {
        assert(offset + 1 < kImageCapacity);
        image_.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        image_.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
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
    writer.skip(2);  // the link, stored once the block's end is known
    writer.word(blockSection);
    writeTitle(writer, block, defaultBlock);
    writer.byte(block.dayMask);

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
        writer.byte(0);
    }
    writer.word(kDeparturesEnd);
}

void writeSection(ImageWriter& writer, const TimetableFileData& file, bool last) {
    const std::size_t section = writer.position();
    writer.skip(kSectionHeaderBytes);
    for (const DollarRecord& record : file.dollars) {
        writer.bytes(record.bytes);
    }
    writer.byte(0);
    writer.wordAt(section + 2, static_cast<std::uint16_t>(writer.position()));
    for (const LetterRecord& record : file.letters) {
        writer.bytes(record.bytes);
        writer.byte(0);
    }
    writer.byte(0);
    const auto blockSection = static_cast<std::uint16_t>(writer.position());
    writer.wordAt(section + 4, blockSection);

    std::size_t lastBlock = 0;
    for (std::size_t index = file.blocks.size(); index-- > 0;) {
        lastBlock = writer.position();
        writeBlock(writer, file.blocks[index], file.blocks.front(), blockSection);
        writer.wordAt(lastBlock, static_cast<std::uint16_t>(writer.position()));
    }
    writer.wordAt(lastBlock, kEndOfChain);
    writer.wordAt(section, last ? kEndOfChain : static_cast<std::uint16_t>(writer.position()));
}

}  // namespace

Result<TimetableImage, BuildError> TimetableImageBuilder::build(std::span<const TimetableFileData> files) {
    if (files.empty()) {
        return Failure{BuildError{0, "送る時刻表がありません: ファイルを一つ以上選んでください"}};
    }
    std::size_t end = 0;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (files[index].blocks.empty()) {
            return Failure{BuildError{index, "時刻表に曜日のブロックがありません"}};
        }
        end += sectionBytes(files[index]);
        if (end > kLastOffset) {
            return Failure{BuildError{
                index, "時刻表が大きすぎます: " + std::to_string(index + 1) + "番目のファイルまでで" +
                           std::to_string(end + 1) + "バイトになり、一度に送れる" +
                           std::to_string(kImageCapacity) + "バイトを超えます。ファイルを減らしてください"}};
        }
    }

    TimetableImage image;
    ImageWriter writer(image);
    for (std::size_t index = 0; index < files.size(); ++index) {
        writeSection(writer, files[index], index + 1 == files.size());
    }
    image.length = writer.position() + 1;  // the final zero byte, already zero
    return image;
}

}  // namespace tavenmori
