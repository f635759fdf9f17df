#include "conversion/timetable_image_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/round_trip.h"
#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"

namespace tavenmori {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes word(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}
Bytes repeat(std::size_t count, std::uint8_t byte) {
    return Bytes(count, byte);
}
Bytes text(std::string_view characters) {
    return Bytes(characters.begin(), characters.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
Bytes with(Bytes image, std::size_t offset, const Bytes& replacement) {
    std::copy(replacement.begin(), replacement.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
}
Bytes cut(Bytes image, std::size_t length) {
    image.resize(length);
    return image;
}

std::array<std::uint8_t, kTitleBytes> title(std::string_view characters) {
    std::array<std::uint8_t, kTitleBytes> padded;
    padded.fill(' ');
    std::copy(characters.begin(), characters.end(), padded.begin());
    return padded;
}

// One file: «#Weekday», «5:10 a35», «0:05», «[SAT][SUN]», «6:00 30», «A:Express», «$ST1:A10 = 5».
Bytes workedExample() {
    return cat({word(0xFFFF),
                word(35),
                word(58),
                // dollar record
                text("ST1"),
                repeat(10, 0x00),
                {0x41, 0x0a, 0x00, 0x00, 0xff, 0xff, 0x00, 0x05, 0x00, 0xff},
                repeat(5, 0x00),
                {0x00},
                // letter record
                {0x41},
                text("Express"),
                repeat(13, 0x00),
                {0x00},
                {0x00},
                // block 1
                word(89),
                word(58),
                text("Weekday"),
                repeat(11, 0x20),
                {0x41},
                {0x68, 0x01, 0x00, 0x86, 0x01, 0x00},
                {0xff, 0xff},
                // block 0
                word(0xFFFF),
                word(58),
                text("Weekday"),
                repeat(11, 0x20),
                {0x00},
                {0x36, 0x01, 0x00, 0x4f, 0x01, 0x61, 0x00, 0xa5, 0x05, 0x00},
                {0xff, 0xff},
                // final zero
                {0x00}});
}

DecodedImage workedExampleDecoded() {
    DollarRecord dollar;
    std::copy_n("ST1", 3, dollar.bytes.begin());
    dollar.bytes[13] = 0x41;  // item 0: mark A, value 10
    dollar.bytes[14] = 10;
    dollar.bytes[17] = 0xFF;  // item 1: "="
    dollar.bytes[18] = 0xFF;
    dollar.bytes[20] = 5;  // item 2: 5
    dollar.bytes[22] = 0xFF;

    LetterRecord letter;
    letter.bytes[0] = 'A';
    std::copy_n("Express", 7, letter.bytes.begin() + 1);

    DecodedFile file;
    file.dollars = {dollar};
    file.letters = {letter};
    file.blocks = {
        DecodedBlock{0x41, title("Weekday"), {Departure{360, {}}, Departure{390, {}}}},
        DecodedBlock{
            0x00, title("Weekday"), {Departure{310, {}}, Departure{335, {0x61}}, Departure{1445, {}}}},
    };
    return DecodedImage{{file}};
}

// Two files, «5:10» and «6:00».
Bytes twoFileExample() {
    return cat({word(36),     word(7),  word(8),          {0x00}, {0x00},  //
                word(0xFFFF), word(8),  repeat(18, 0x20), {0x00}, {0x36, 0x01, 0x00},
                {0xff, 0xff},                                              //
                word(0xFFFF), word(43), word(44),         {0x00}, {0x00},  //
                word(0xFFFF), word(44), repeat(18, 0x20), {0x00}, {0x68, 0x01, 0x00},
                {0xff, 0xff},  //
                {0x00}});
}

// Lays out an image the way the builder does, for shapes that the worked examples do not reach.
Bytes encode(const DecodedImage& image) {
    Bytes bytes;
    auto put = [&bytes](std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (std::size_t index = 0; index < image.files.size(); ++index) {
        const DecodedFile& file = image.files[index];
        const std::size_t section = bytes.size();
        bytes.resize(section + 6);
        for (const DollarRecord& dollar : file.dollars) {
            bytes.insert(bytes.end(), dollar.bytes.begin(), dollar.bytes.end());
        }
        bytes.push_back(0);
        put(section + 2, static_cast<std::uint16_t>(bytes.size()));
        for (const LetterRecord& letter : file.letters) {
            bytes.insert(bytes.end(), letter.bytes.begin(), letter.bytes.end());
            bytes.push_back(0);
        }
        bytes.push_back(0);
        const auto blockSection = static_cast<std::uint16_t>(bytes.size());
        put(section + 4, blockSection);
        for (const DecodedBlock& block : file.blocks) {
            const std::size_t start = bytes.size();
            bytes.resize(start + 4);
            put(start + 2, blockSection);
            bytes.insert(bytes.end(), block.title.begin(), block.title.end());
            bytes.push_back(block.dayMask);
            for (const Departure& departure : block.departures) {
                const Bytes time = word(static_cast<std::uint16_t>(departure.time));
                bytes.insert(bytes.end(), time.begin(), time.end());
                bytes.insert(bytes.end(), departure.marks.begin(), departure.marks.end());
                bytes.push_back(0);
            }
            bytes.push_back(0xFF);
            bytes.push_back(0xFF);
            put(start,
                &block == &file.blocks.back() ? kEndOfChain : static_cast<std::uint16_t>(bytes.size()));
        }
        put(section,
            index + 1 == image.files.size() ? kEndOfChain : static_cast<std::uint16_t>(bytes.size()));
    }
    bytes.push_back(0);
    return bytes;
}

DecodedBlock emptyBlock(std::uint8_t dayMask) {
    return DecodedBlock{dayMask, title(""), {}};
}

TEST(TimetableImageDecoderTest, DecodesTheOneFileWorkedExample) {
    const Bytes image = workedExample();
    ASSERT_EQ(image.size(), 125u);
    const auto decoded = TimetableImageDecoder::decode(image);
    ASSERT_TRUE(decoded.ok()) << decoded.error().offset << ": " << decoded.error().reason;
    EXPECT_EQ(decoded.value(), workedExampleDecoded());
}

TEST(TimetableImageDecoderTest, DecodesTheTwoFileWorkedExample) {
    const Bytes image = twoFileExample();
    ASSERT_EQ(image.size(), 73u);
    const auto decoded = TimetableImageDecoder::decode(image);
    ASSERT_TRUE(decoded.ok()) << decoded.error().offset << ": " << decoded.error().reason;
    const DecodedFile first{{}, {}, {DecodedBlock{0, title(""), {Departure{310, {}}}}}};
    const DecodedFile second{{}, {}, {DecodedBlock{0, title(""), {Departure{360, {}}}}}};
    EXPECT_EQ(decoded.value(), (DecodedImage{{first, second}}));
}

TEST(TimetableImageDecoderTest, AcceptsEveryLimitExactlyAtItsBound) {
    DecodedFile file;
    file.dollars.resize(kMaxDollarRecords);
    file.letters.resize(kMaxLetterRecords);
    for (std::size_t index = 0; index < kMaxDayBlocks; ++index) {
        file.blocks.push_back(emptyBlock(static_cast<std::uint8_t>(index)));
    }
    // 1 + 1000 × 3 bytes: exactly the largest block.
    file.blocks.back().departures.assign(1000, Departure{kMaxServiceMinutes, {}});
    const DecodedImage image{{file}};
    const auto decoded = TimetableImageDecoder::decode(encode(image));
    ASSERT_TRUE(decoded.ok()) << decoded.error().offset << ": " << decoded.error().reason;
    EXPECT_EQ(decoded.value(), image);
}

struct Refusal {
    std::string name;
    Bytes image;
    std::size_t offset;
    std::string reasonFragment;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class TimetableImageDecoderRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(TimetableImageDecoderRefusalTest, RefusesWithOffsetAndReason) {
    const auto decoded = TimetableImageDecoder::decode(GetParam().image);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().offset, GetParam().offset) << decoded.error().reason;
    EXPECT_NE(decoded.error().reason.find(GetParam().reasonFragment), std::string::npos)
        << decoded.error().reason;
}

DecodedImage withOneFile(const std::function<void(DecodedFile&)>& change) {
    DecodedFile file;
    file.blocks.push_back(emptyBlock(0));
    change(file);
    return DecodedImage{{file}};
}

std::vector<Refusal> refusals() {
    const Bytes example = workedExample();
    const Bytes twoFiles = twoFileExample();
    return {
        {"empty", {}, 0, "empty"},
        {"longer_than_capacity", Bytes(kImageCapacity + 1, 0), kImageCapacity, "longer than 20001 bytes"},
        {"cut_in_section_header", cut(example, 5), 0, "file section header at 0 runs past the end"},
        {"cut_in_dollars", cut(example, 20), 6, "dollar area"},
        {"cut_in_letters", cut(example, 50), 35, "letter area"},
        {"cut_in_block_header", cut(example, 70), 58, "block header"},
        {"cut_between_departures", cut(example, 84), 84, "departure at 84 runs past"},
        {"cut_in_marks", cut(example, 118), 117, "departure marks"},
        {"cut_before_final_zero", cut(example, 124), 124, "final zero byte"},
        {"final_byte_not_zero", with(example, 124, {0x01}), 124, "final zero byte"},
        {"trailing_bytes", cat({example, {0x00}}), 125, "trailing"},
        {"link_to_itself", with(example, 58, word(58)), 58, "block link 58"},
        {"link_backwards", with(example, 58, word(0)), 58, "block link 0"},
        {"link_past_next_block", with(example, 58, word(91)), 58, "block link 91"},
        {"wrong_block_section", with(example, 91, word(59)), 91, "block section 59"},
        {"time_0x8000", with(example, 81, {0x00, 0x80}), 81, "0x8000"},
        {"time_0xff00", with(example, 81, {0x00, 0xff}), 81, "0xff00"},
        {"dollar_area_not_whole_records", with(example, 2, word(34)), 2, "multiple of 28"},
        {"letter_area_not_whole_records", with(example, 4, word(57)), 4, "multiple of 22"},
        {"letter_section_inside_header", with(example, 2, word(5)), 2, "no room"},
        {"block_section_before_letters", with(example, 4, word(20)), 4, "no room"},
        {"dollars_not_ended_by_zero", with(example, 34, {0x01}), 34, "dollar records"},
        {"letter_not_ended_by_zero", with(example, 56, {0x01}), 56, "letter record is not"},
        {"letters_not_ended_by_zero", with(example, 57, {0x01}), 57, "letter records are not"},
        {"next_section_not_after_last_block", with(twoFiles, 0, word(37)), 0, "next section offset 37"},
        {"next_section_backwards", with(example, 0, word(0)), 0, "next section offset 0"},
        {"next_section_at_final_zero", with(example, 0, word(124)), 124, "file section header"},
        {"first_of_two_sections_marked_last", with(twoFiles, 0, word(0xFFFF)), 36, "final zero byte"},
        {"too_many_dollars", encode(withOneFile([](DecodedFile& file) { file.dollars.resize(22); })), 2,
         "more than 21 dollar records"},
        {"too_many_letters", encode(withOneFile([](DecodedFile& file) { file.letters.resize(54); })), 4,
         "more than 53 letter records"},
        {"too_many_blocks",
         encode(withOneFile([](DecodedFile& file) { file.blocks.resize(kMaxDayBlocks + 1, emptyBlock(1)); })),
         8 + 9 * 25, "more than 9 blocks"},
        {"block_too_large", encode(withOneFile([](DecodedFile& file) {
             file.blocks[0].departures.assign(1000, Departure{360, {}});
             file.blocks[0].departures.back().marks = {'a'};
         })),
         8 + 23 + 999 * 3, "more than 3001 bytes"},
    };
}

INSTANTIATE_TEST_SUITE_P(Refusals, TimetableImageDecoderRefusalTest, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Round trips: timetable text read, packed and decoded gives what the files' tables say it should.

std::vector<TimetableFileData> readAll(const std::vector<std::string>& texts) {
    std::vector<TimetableFileData> files;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        auto file = TimetableReader::parse(texts[index], "file" + std::to_string(index + 1) + ".TBL");
        EXPECT_TRUE(file.ok()) << describe(file.error());
        if (file.ok()) {
            files.push_back(std::move(file).value());
        }
    }
    return files;
}

Result<DecodedImage, DecodeError> packAndDecode(const std::vector<TimetableFileData>& files) {
    const auto image = TimetableImageBuilder::build(files);
    if (!image.ok()) {
        return Failure{DecodeError{0, "build failed: " + image.error().reason}};
    }
    return TimetableImageDecoder::decode(image.value().view());
}

std::string lines(std::initializer_list<std::string_view> all) {
    std::string text;
    for (const std::string_view line : all) {
        text.append(line).append("\r\n");
    }
    return text;
}

TEST(TimetableImageRoundTripTest, WorkedExampleTextDecodesToTheWorkedExample) {
    const auto files = readAll(
        {lines({"#Weekday", "5:10 a35", "0:05", "[SAT][SUN]", "6:00 30", "A:Express", "$ST1:A10 = 5"})});
    ASSERT_EQ(files.size(), 1u);
    const auto decoded = packAndDecode(files);
    ASSERT_TRUE(decoded.ok()) << decoded.error().reason;
    EXPECT_EQ(decoded.value(), workedExampleDecoded());
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

// Lines that fill every table of one file exactly to its limit.
std::string fileAtEveryLimit() {
    std::string text = "#Default\r\n";
    // 1 + 1000 × 3 bytes: the largest block.
    for (int index = 0; index < 1000; ++index) {
        const int hour = 2 + index / 60;
        const int minute = index % 60;
        text += (minute == 0 ? (index == 0 ? "" : "\r\n") + std::to_string(hour) + ":" : std::string(" "));
        text += (minute < 10 ? "0" : "") + std::to_string(minute);
    }
    text += "\r\n";
    for (std::size_t header = 1; header < kMaxDayBlocks; ++header) {
        text += std::string(kDayMarkers[header % kDayMarkers.size()]) + "\r\n5:00 x00\r\n";
    }
    for (std::size_t letter = 0; letter < kMaxLetterRecords; ++letter) {
        text += std::string(1, static_cast<char>('A' + letter % 26)) + ":Letter " + std::to_string(letter) +
                "\r\n";
    }
    for (std::size_t dollar = 0; dollar < kMaxDollarRecords; ++dollar) {
        text += "$D" + std::to_string(dollar) + ":A1 = 2 b3\r\n";
    }
    return text;
}

TEST(TimetableImageRoundTripTest, FileAtEveryLimitReachesEachBound) {
    const auto files = readAll({fileAtEveryLimit()});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].blocks.size(), kMaxDayBlocks);
    EXPECT_EQ(packedSize(files[0].blocks[0]), kMaxBlockPackedBytes);
    EXPECT_EQ(files[0].letters.size(), kMaxLetterRecords);
    EXPECT_EQ(files[0].dollars.size(), kMaxDollarRecords);
}

struct RoundTrip {
    std::string name;
    std::vector<std::string> texts;
};

void PrintTo(const RoundTrip& roundTrip, std::ostream* out) {
    *out << roundTrip.name;
}

class TimetableImageRoundTripTableTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(TimetableImageRoundTripTableTest, DecodesToTheFilesTables) {
    const auto files = readAll(GetParam().texts);
    ASSERT_EQ(files.size(), GetParam().texts.size());
    const auto decoded = packAndDecode(files);
    ASSERT_TRUE(decoded.ok()) << decoded.error().offset << ": " << decoded.error().reason;
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

// 平日ダイヤ in CP932, then a title longer than the 18 bytes an image keeps.
const std::string kJapaneseTitle = "#\x95\xbd\x93\xfa\x83\x5f\x83\x43\x83\x84";
const std::string kLongTitle = "#An overlong title of many bytes";

std::vector<RoundTrip> roundTrips() {
    return {
        {"empty_block_0", {lines({"[MON]", "7:15"})}},
        {"equal_times_keep_file_order", {lines({"6:10 a10 b10 10", "6:05 c10 5"})}},
        {"after_midnight_sorts_last", {lines({"0:05 15", "23:59", "1:30", "2:00"})}},
        {"marks_with_blanks", {lines({"5:a 10 ab12 \t c30"})}},
        {"titles_per_block",
         {lines({kJapaneseTitle, "5:10", "[SAT]", kLongTitle, "[SUN][HOL]", "#", "9:00"})}},
        {"three_files",
         {lines({"#One", "5:10"}), lines({"A:Express", "$ST1:A10 = 5 >", "[MON][TUE]", "6:00 30"}),
          lines({"12:00"})}},
        {"every_limit_at_its_bound", {fileAtEveryLimit()}},
    };
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, TimetableImageRoundTripTableTest, testing::ValuesIn(roundTrips()),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST(TimetableImageRoundTripTest, BundledSamplesDecodeToTheirTables) {
    std::vector<TimetableFileData> files;
    for (const auto& entry : std::filesystem::directory_iterator(TAVENMORI_SOURCE_DIR "/samples")) {
        if (entry.path().extension() == ".TBL") {
            auto file = TimetableReader::read(entry.path().string());
            ASSERT_TRUE(file.ok()) << describe(file.error());
            files.push_back(std::move(file).value());
        }
    }
    if (files.empty()) {
        GTEST_SKIP() << "no samples bundled";
    }
    const auto decoded = packAndDecode(files);
    ASSERT_TRUE(decoded.ok()) << decoded.error().offset << ": " << decoded.error().reason;
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

}  // namespace
}  // namespace tavenmori
