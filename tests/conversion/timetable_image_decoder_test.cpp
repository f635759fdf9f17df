/*
 * Checks TimetableImageDecoder::decode and reasonText. The worked-example images decode to known
 * DecodedImage values; encode lays out images for shapes the examples lack, such as every table at
 * its limit or one record too many. A parameterized table cuts or overwrites the 125-byte worked
 * example and the 73-byte two-file image and expects the exact error code, offset and values;
 * another fixes the English text of every code. Round trips parse text, build with
 * TimetableImageBuilder, decode, and compare with expectedDecoding of the parsed files.
 */
#include "conversion/timetable_image_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"
#include "testing/fixtures.h"
#include "testing/round_trip.h"
#include "timetable_fixtures.h"

namespace tavenmori {
namespace {

using test::expectedDecoding;
using Bytes = std::vector<std::uint8_t>;

Bytes word(std::uint16_t value) {
    // Little-endian: 58 becomes {58, 0}, 0x8000 becomes {0x00, 0x80}.
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
Bytes with(Bytes image, std::size_t offset, const Bytes& replacement) {
    // Overwrites in place at offset; the image keeps its length, so the replacement has to fit
    // inside it.
    std::copy(replacement.begin(), replacement.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
}
Bytes cut(Bytes image, std::size_t length) {
    image.resize(length);
    return image;
}

std::array<std::uint8_t, kTitleBytes> title(std::string_view characters) {
    std::array<std::uint8_t, kTitleBytes> padded;
    // Padded with spaces to kTitleBytes, as the builder pads titles.
    padded.fill(' ');
    std::copy(characters.begin(), characters.end(), padded.begin());
    return padded;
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
        DecodedBlock{0x00, title("Weekday"), {Departure{310, {}}, Departure{335, "a"}, Departure{1445, {}}}},
    };
    return DecodedImage{{file}};
}

// Lays out an image the way the builder does, for shapes that the worked examples do not reach.
Bytes encode(const DecodedImage& image) {
    // Every offset is absolute in the image and stored by put as a 16-bit little-endian word into
    // bytes already made room for. A section is the 6-byte header, the dollar records, a zero,
    // each letter record with its zero, another zero, then the blocks; a block is a 4-byte header,
    // title, mask, departures of time word, marks and zero, and 0xFFFF. Blocks keep the given
    // order, and the last block and last section get kEndOfChain as their link.
    Bytes bytes;
    auto put = [&bytes](std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (std::size_t index = 0; index < image.files.size(); ++index) {
        const DecodedFile& file = image.files[index];
        const std::size_t section = bytes.size();
        // Room for the three header words, filled in once the offsets they hold are known.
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
    const Bytes image = test::workedExampleImage();
    ASSERT_EQ(image.size(), 125u);
    const auto decoded = TimetableImageDecoder::decode(image);
    ASSERT_TRUE(decoded.ok()) << ::testing::PrintToString(decoded.error());
    EXPECT_EQ(decoded.value(), workedExampleDecoded());
}

TEST(TimetableImageDecoderTest, DecodesTheTwoFileWorkedExample) {
    const Bytes image = test::twoFileImage();
    ASSERT_EQ(image.size(), 73u);
    const auto decoded = TimetableImageDecoder::decode(image);
    ASSERT_TRUE(decoded.ok()) << ::testing::PrintToString(decoded.error());
    const DecodedFile first{{}, {}, {DecodedBlock{0, title(""), {Departure{310, {}}}}}};
    const DecodedFile second{{}, {}, {DecodedBlock{0, title(""), {Departure{360, {}}}}}};
    EXPECT_EQ(decoded.value(), (DecodedImage{{first, second}}));
}

TEST(TimetableImageDecoderTest, AcceptsEveryLimitExactlyAtItsBound) {
    DecodedFile file;
    file.dollars.resize(kMaxDollarRecords);
    file.letters.resize(kMaxLetterRecords);
    // Nine blocks with masks 0 upward, the largest dollar and letter counts, and a last block of
    // 1000 departures at kMaxServiceMinutes: each limit reached, none passed.
    for (std::size_t index = 0; index < kMaxDayBlocks; ++index) {
        file.blocks.push_back(emptyBlock(static_cast<std::uint8_t>(index)));
    }
    // 1 + 1000 × 3 bytes: exactly the largest block.
    file.blocks.back().departures.assign(1000, Departure{kMaxServiceMinutes, {}});
    const DecodedImage image{{file}};
    // Decoding returns exactly what encode was given, so encode and the decoder agree on the
    // layout.
    const auto decoded = TimetableImageDecoder::decode(encode(image));
    ASSERT_TRUE(decoded.ok()) << ::testing::PrintToString(decoded.error());
    EXPECT_EQ(decoded.value(), image);
}

// One cut or altered image, its test name, and the DecodeError expected: the code, the offset
// where the problem lies, then the found and expected values where the code has them.
struct Refusal {
    std::string name;
    Bytes image;
    DecodeError expected;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class TimetableImageDecoderRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(TimetableImageDecoderRefusalTest, RefusesWithTheProblemItsOffsetAndItsValues) {
    const auto decoded = TimetableImageDecoder::decode(GetParam().image);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), GetParam().expected);
}

// A one-file image with one empty block, changed by the callback before encoding, so a single
// table can be pushed one step past its limit.
DecodedImage withOneFile(const std::function<void(DecodedFile&)>& change) {
    DecodedFile file;
    file.blocks.push_back(emptyBlock(0));
    change(file);
    return DecodedImage{{file}};
}

// Offsets in the worked example: header 0 to 5, one 28-byte dollar record at 6 with its zero at
// 34, letters at 35 (one 21-byte record, its zero at 56, the closing zero at 57), blocks from 58.
// The first block's departures start at 81 (58 + 23) and its 0xFFFF ends at 88, so the next block
// must sit at 89; that block's marks start at 117 and the final zero is at 124.
std::vector<Refusal> refusals() {
    const Bytes example = test::workedExampleImage();
    const Bytes twoFiles = test::twoFileImage();
    using enum DecodeErrorCode;
    // Letters at 34 leave a 27-byte dollar area; blocks at 57 leave 21 bytes of letters; offsets 5
    // and 20 leave no room for the closing zeros. The two-file image's first section ends at 36,
    // so its next word must be 36, and marking it last makes the decoder expect the final zero
    // there. 22 dollars and 54 letters are reported at the header words 2 and 4, the tenth block
    // at 8 + 9 × 25 = 233.
    return {
        {"empty", {}, {EmptyImage, 0}},
        {"longer_than_capacity",
         Bytes(kImageCapacity + 1, 0),
         {ImageTooLong, kImageCapacity, kImageCapacity + 1}},
        {"cut_in_section_header", cut(example, 5), {SectionHeaderPastEnd, 0, 5}},
        {"cut_in_dollars", cut(example, 20), {DollarAreaPastEnd, 6, 20}},
        {"cut_in_letters", cut(example, 50), {LetterAreaPastEnd, 35, 50}},
        {"cut_in_block_header", cut(example, 70), {BlockHeaderPastEnd, 58, 70}},
        {"cut_between_departures", cut(example, 84), {DeparturePastEnd, 84, 84}},
        {"cut_in_marks", cut(example, 118), {MarksPastEnd, 117, 118}},
        {"cut_before_final_zero", cut(example, 124), {FinalZeroPastEnd, 124, 124}},
        {"final_byte_not_zero", with(example, 124, {0x01}), {FinalByteNotZero, 124}},
        {"trailing_bytes", cat({example, {0x00}}), {TrailingBytes, 125, 1}},
        {"link_to_itself", with(example, 58, word(58)), {BlockLinkMisplaced, 58, 58, 89}},
        {"link_backwards", with(example, 58, word(0)), {BlockLinkMisplaced, 58, 0, 89}},
        {"link_past_next_block", with(example, 58, word(91)), {BlockLinkMisplaced, 58, 91, 89}},
        {"wrong_block_section", with(example, 91, word(59)), {WrongBlockSection, 91, 59, 58}},
        {"time_0x8000", with(example, 81, {0x00, 0x80}), {TimeTooLarge, 81, 0x8000}},
        {"time_0xff00", with(example, 81, {0x00, 0xff}), {TimeTooLarge, 81, 0xff00}},
        {"dollar_area_not_whole_records", with(example, 2, word(34)), {DollarAreaNotWholeRecords, 2, 27}},
        {"letter_area_not_whole_records", with(example, 4, word(57)), {LetterAreaNotWholeRecords, 4, 21}},
        {"letter_section_inside_header", with(example, 2, word(5)), {NoRoomForDollarsEnd, 2, 5}},
        {"block_section_before_letters", with(example, 4, word(20)), {NoRoomForLettersEnd, 4, 20}},
        {"dollars_not_ended_by_zero", with(example, 34, {0x01}), {DollarsNotEnded, 34}},
        {"letter_not_ended_by_zero", with(example, 56, {0x01}), {LetterNotEnded, 56}},
        {"letters_not_ended_by_zero", with(example, 57, {0x01}), {LettersNotEnded, 57}},
        {"next_section_not_after_last_block", with(twoFiles, 0, word(37)), {NextSectionMisplaced, 0, 37, 36}},
        {"next_section_backwards", with(example, 0, word(0)), {NextSectionMisplaced, 0, 0, 124}},
        {"next_section_at_final_zero", with(example, 0, word(124)), {SectionHeaderPastEnd, 124, 125}},
        {"first_of_two_sections_marked_last", with(twoFiles, 0, word(0xFFFF)), {FinalByteNotZero, 36}},
        {"too_many_dollars",
         encode(withOneFile([](DecodedFile& file) { file.dollars.resize(22); })),
         {TooManyDollars, 2}},
        {"too_many_letters",
         encode(withOneFile([](DecodedFile& file) { file.letters.resize(54); })),
         {TooManyLetters, 4}},
        {"too_many_blocks",
         encode(withOneFile([](DecodedFile& file) { file.blocks.resize(kMaxDayBlocks + 1, emptyBlock(1)); })),
         {TooManyBlocks, 8 + 9 * 25}},
        {"block_too_large",
         encode(withOneFile([](DecodedFile& file) {
             // With one mark the block needs 1 + 1000 × 3 + 1 = 3002 bytes, one over 3001, and the
             // error points at the last departure, 8 + 23 + 999 × 3 = 3028.
             file.blocks[0].departures.assign(1000, Departure{360, {}});
             file.blocks[0].departures.back().marks = "a";
         })),
         {BlockTooLarge, 8 + 23 + 999 * 3}},
    };
}

// Each param name becomes the test's name, so the names use only letters, digits and underscores,
// as gtest requires.
INSTANTIATE_TEST_SUITE_P(Refusals, TimetableImageDecoderRefusalTest, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

struct ReasonCase {
    DecodeError error;
    std::string text;
};

void PrintTo(const ReasonCase& reasonCase, std::ostream* out) {
    *out << reasonCase.text;
}

// Most values are those of the refusal table, so each message shows how the offset, found and
// expected fields are worded.
std::vector<ReasonCase> reasonCases() {
    using enum DecodeErrorCode;
    return {
        {{EmptyImage, 0}, "empty image"},
        {{ImageTooLong, 20001, 20002}, "image of 20002 bytes is longer than 20001 bytes"},
        {{SectionHeaderPastEnd, 0, 5}, "file section header at 0 runs past the end of the image (5 bytes)"},
        {{DollarAreaPastEnd, 6, 20}, "dollar area at 6 runs past the end of the image (20 bytes)"},
        {{LetterAreaPastEnd, 35, 50}, "letter area at 35 runs past the end of the image (50 bytes)"},
        {{BlockHeaderPastEnd, 58, 70}, "block header at 58 runs past the end of the image (70 bytes)"},
        {{DeparturePastEnd, 84, 84}, "departure at 84 runs past the end of the image (84 bytes)"},
        {{MarksPastEnd, 117, 118}, "departure marks at 117 runs past the end of the image (118 bytes)"},
        {{FinalZeroPastEnd, 124, 124}, "final zero byte at 124 runs past the end of the image (124 bytes)"},
        {{NoRoomForDollarsEnd, 2, 5},
         "letter section offset 5 leaves no room for the end of the dollar records"},
        {{DollarAreaNotWholeRecords, 2, 27}, "dollar area of 27 bytes is not a multiple of 28"},
        {{TooManyDollars, 2}, "more than 21 dollar records"},
        {{DollarsNotEnded, 34}, "dollar records are not followed by a zero byte"},
        {{NoRoomForLettersEnd, 4, 20},
         "block section offset 20 leaves no room for the end of the letter records"},
        {{LetterAreaNotWholeRecords, 4, 21}, "letter area of 21 bytes is not a multiple of 22"},
        {{TooManyLetters, 4}, "more than 53 letter records"},
        {{LetterNotEnded, 56}, "letter record is not followed by a zero byte"},
        {{LettersNotEnded, 57}, "letter records are not followed by a zero byte"},
        {{TooManyBlocks, 233}, "more than 9 blocks in one file"},
        {{BlockLinkMisplaced, 58, 91, 89}, "block link 91 does not point right after the block, at 89"},
        {{WrongBlockSection, 91, 59, 58}, "block names block section 59 instead of 58"},
        {{TimeTooLarge, 81, 0xff00}, "departure time 0xff00 is above 32767"},
        {{BlockTooLarge, 3028}, "block departures take more than 3001 bytes"},
        {{NextSectionMisplaced, 0, 37, 36},
         "next section offset 37 does not follow the section's last block at 36"},
        {{FinalByteNotZero, 36}, "the last section is not followed by the final zero byte"},
        {{TrailingBytes, 125, 1}, "1 trailing bytes after the final zero byte"},
    };
}

class TimetableImageDecoderReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(TimetableImageDecoderReasonTest, SaysWhatIsWrongInEnglish) {
    EXPECT_EQ(reasonText(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(EveryCode, TimetableImageDecoderReasonTest, testing::ValuesIn(reasonCases()));

// Round trips: timetable text read, packed and decoded gives what the files' tables say it should.

std::vector<TimetableFileData> readAll(const std::vector<std::string>& texts) {
    std::vector<TimetableFileData> files;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // Files are named file1.TBL, file2.TBL and so on; one that fails to parse is reported and
        // left out, so callers compare the count.
        auto file = TimetableReader::parse(texts[index], "file" + std::to_string(index + 1) + ".TBL");
        EXPECT_TRUE(file.ok()) << describe(file.error());
        if (file.ok()) {
            files.push_back(std::move(file).value());
        }
    }
    return files;
}

// The decoded image, or why it could not be built or decoded.
Result<DecodedImage, std::string> packAndDecode(const std::vector<TimetableFileData>& files) {
    // Failures of both steps become text, so a test prints the reason through decoded.error().
    const auto image = TimetableImageBuilder::build(files);
    if (!image.ok()) {
        return Failure{"build failed: " + reasonText(asTimetableError(image.error(), {}))};
    }
    auto decoded = TimetableImageDecoder::decode(image.value().view());
    if (!decoded.ok()) {
        return Failure{::testing::PrintToString(decoded.error())};
    }
    return std::move(decoded).value();
}

std::string lines(std::initializer_list<std::string_view> all) {
    std::string text;
    for (const std::string_view line : all) {
        text.append(line).append("\r\n");
    }
    return text;
}

TEST(TimetableImageRoundTripTest, WorkedExampleTextDecodesToTheWorkedExample) {
    const auto files = readAll({test::fixtureText(test::kWorkedExampleTimetable)});
    ASSERT_EQ(files.size(), 1u);
    const auto decoded = packAndDecode(files);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), workedExampleDecoded());
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

// Lines that fill every table of one file exactly to its limit.
std::string fileAtEveryLimit() {
    // Block 0 gets 1000 departures one minute apart from 2:00, sixty to a line; then kMaxDayBlocks
    // − 1 further blocks headed by kDayMarkers in turn, each with one line; then kMaxLetterRecords
    // letters whose keys cycle A to Z, so keys repeat; then kMaxDollarRecords dollar lines.
    std::string text = "#Default\r\n";
    // 1 + 1000 × 3 bytes: the largest block.
    for (int index = 0; index < 1000; ++index) {
        const int hour = 2 + index / 60;
        const int minute = index % 60;
        // A new line starts every sixty entries: index 60 begins 3:00, and the last, index 999, is
        // 18:39.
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
    // Repeated letter keys still give separate records, since all kMaxLetterRecords letters arrive
    // from only 26 keys.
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
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

// 平日ダイヤ in CP932, then a title longer than the 18 bytes an image keeps.
const std::string kJapaneseTitle = "#\x95\xbd\x93\xfa\x83\x5f\x83\x43\x83\x84";
const std::string kLongTitle = "#An overlong title of many bytes";

// Cases cover an untitled block 0, equal times across lines, times around midnight, blanks between
// marks, per-block titles including an empty # and one over 18 bytes, three files with letters and
// dollars in the middle one, and the file at every limit.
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
    for (const std::string_view sample : testing_support::kSamples) {
        // ASSERT inside the loop ends the test at the first sample that fails to read.
        auto file = TimetableReader::read(test::sourcePath(sample));
        ASSERT_TRUE(file.ok()) << describe(file.error());
        files.push_back(std::move(file).value());
    }
    const auto decoded = packAndDecode(files);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), expectedDecoding(files));
}

}  // namespace
}  // namespace tavenmori
