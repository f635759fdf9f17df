/*
 * Checks TimetableImageBuilder::build byte by byte: text is parsed or read into TimetableFileData,
 * built, and the image compared with expected arrays. The arrays show the layout: a file section
 * starts with three little-endian words (next section or 0xFFFF for the last, letter section,
 * block section), then the dollar and letter areas, each closed by a zero; a block has its
 * next-block link and block section offset, an 18-byte title, a mask, departures of a time word,
 * marks and a zero, then 0xFFFF; one zero ends the image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "conversion/cp932.h"
#include "conversion/timetable_fixtures.h"
#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"
#include "support/fixtures.h"

namespace tavenmori {
namespace {

using namespace testing_support;
using ::testing::ElementsAreArray;

using Bytes = std::vector<std::uint8_t>;

Bytes imageBytes(const TimetableImage& image) {
    return Bytes(image.view().begin(), image.view().end());
}

TimetableFileData readLines(std::initializer_list<std::string_view> lines) {
    auto result = TimetableReader::parse(joinLines(lines), "T.TBL");
    EXPECT_TRUE(result.ok()) << describe(result.error());
    return std::move(result).value();
}

std::vector<TimetableFileData> readFiles(const std::vector<std::string>& paths) {
    std::vector<TimetableFileData> files;
    for (const std::string& path : paths) {
        // A file that fails to read is reported and left out, so callers check the count before
        // building.
        auto result = TimetableReader::read(path);
        EXPECT_TRUE(result.ok()) << describe(result.error());
        if (result.ok()) {
            files.push_back(std::move(result).value());
        }
    }
    return files;
}

Result<TimetableImage, BuildError> build(const std::vector<TimetableFileData>& files) {
    return TimetableImageBuilder::build(files);
}

std::string buildErrorText(const BuildError& error) {
    return reasonText(asReadError(error, {}));
}

TEST(TimetableImageBuilder, WorkedExampleOfOneFile) {
    const auto files = readFiles({test::fixturePath(test::kWorkedExampleTimetable)});
    ASSERT_EQ(files.size(), 1U);
    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << buildErrorText(image.error());
    EXPECT_THAT(imageBytes(image.value()), ElementsAreArray(test::workedExampleImage()));
}

TEST(TimetableImageBuilder, WorkedExampleOfTwoFiles) {
    const auto files = readFiles(
        {test::fixturePath(test::kFirstOfTwoTimetable), test::fixturePath(test::kSecondOfTwoTimetable)});
    ASSERT_EQ(files.size(), 2U);
    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << buildErrorText(image.error());
    EXPECT_THAT(imageBytes(image.value()), ElementsAreArray(test::twoFileImage()));
}

// A title is cut at 18 bytes and a letter text at 20; where that would split a double-byte character, the
// cut comes before it: «り» (82 e8) and «き» (82 ab) are left out whole, never half.
TEST(TimetableImageBuilder, TextIsCutBeforeADoubleByteCharacterThatTheLimitWouldSplit) {
    const auto text = utf8ToCp932("#1渋谷駅 東横線 下り\r\nA:急行 元町・中華街行き 各駅停車\r\n8:00\r\n");
    ASSERT_TRUE(text.ok());
    const auto file = TimetableReader::parse(text.value(), "T.TBL");
    ASSERT_TRUE(file.ok()) << describe(file.error());
    const auto image = build({file.value()});
    ASSERT_TRUE(image.ok()) << buildErrorText(image.error());
    // Letters start at 7, after the 6 header bytes and the zero ending the empty dollar area; one
    // letter record of 21 bytes, its zero and the zero ending the letters put the block section at
    // 7 + 22 + 1 = 30. Letter text pads with zero, the title with a space.
    const Bytes expected = {
        0xff, 0xff, 0x07, 0x00, 0x1e, 0x00, 0x00,  // last file, letters at 7, blocks at 30, no dollars
        // «A» and «急行 元町・中華街行» (19 bytes), zero where «き» would split, the record's end
        0x41, 0x8b, 0x7d, 0x8d, 0x73, 0x20, 0x8c, 0xb3, 0x92, 0xac, 0x81, 0x45, 0x92, 0x86, 0x89, 0xd8, 0x8a,
        0x58, 0x8d, 0x73, 0x00, 0x00,
        0x00,  // end of the letters
        0xff, 0xff, 0x1e, 0x00,
        // «1渋谷駅 東横線 下» (17 bytes), a space where «り» would split
        0x31, 0x8f, 0x61, 0x92, 0x4a, 0x89, 0x77, 0x20, 0x93, 0x8c, 0x89, 0xa1, 0x90, 0xfc, 0x20, 0x89, 0xba,
        0x20,
        0x00,              // mask
        0xe0, 0x01, 0x00,  // 8:00
        0xff, 0xff, 0x00};
    EXPECT_THAT(imageBytes(image.value()), ElementsAreArray(expected));

    // Text that ends on a character boundary at the limit keeps all its bytes.
    const auto whole = utf8ToCp932("#特急みなと湊港行き先\r\nA:全車指定席湊港まで行き\r\n");
    ASSERT_TRUE(whole.ok());
    const auto wholeFile = TimetableReader::parse(whole.value(), "T.TBL");
    ASSERT_TRUE(wholeFile.ok()) << describe(wholeFile.error());
    // The parsed data already holds the cut text: the title keeps nine double-byte characters (18
    // bytes) and drops the tenth, the letter text keeps ten (20 bytes).
    EXPECT_EQ(cp932ToUtf8(wholeFile.value().blocks[0].title), "特急みなと湊港行き");
    const auto& letter = wholeFile.value().letters[0].bytes;
    EXPECT_EQ(cp932ToUtf8(std::string(letter.begin() + 1, letter.end())), "全車指定席湊港まで行");
}

TEST(TimetableImageBuilder, FileWithoutRecordsAndEmptyBlocks) {
    // A second file so that the section does not start at 0: L = A + 7, K = A + 8.
    const std::vector<TimetableFileData> files = {readLines({"[SUN]"}), readLines({"#X"})};
    const auto image = build(files);
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
    // File 1: 8 header bytes, then two empty blocks of 25 bytes each.
    ASSERT_EQ(bytes.size(), 8U + 2 * 25 + 8 + 25 + 1);
    // Next section at 58, letters at 7 and blocks at 8; bytes 6 and 7 are the zeros closing the
    // empty dollar and letter areas.
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 8), ElementsAreArray({58, 0, 7, 0, 8, 0, 0, 0}));
    // Blocks are chained last first: the [SUN] block sits at 8 and links to 33, and block 0 at 33
    // ends the chain with 0xFFFF.
    EXPECT_THAT(Bytes(bytes.begin() + 8, bytes.begin() + 12), ElementsAreArray({33, 0, 8, 0}));
    EXPECT_EQ(bytes[8 + 22], 0x01);  // SUN
    EXPECT_THAT(Bytes(bytes.begin() + 31, bytes.begin() + 33), ElementsAreArray({0xff, 0xff}));
    EXPECT_THAT(Bytes(bytes.begin() + 33, bytes.begin() + 37), ElementsAreArray({0xff, 0xff, 8, 0}));
    // The second section's offsets count from the image start, not from the section.
    EXPECT_THAT(Bytes(bytes.begin() + 58, bytes.begin() + 66),
                ElementsAreArray({0xff, 0xff, 65, 0, 66, 0, 0, 0}));
    EXPECT_THAT(Bytes(bytes.begin() + 66, bytes.begin() + 72),
                ElementsAreArray(Bytes{0xff, 0xff, 66, 0, 'X', ' '}));
}

TEST(TimetableImageBuilder, SortsByTimeKeepingFileOrderForEqualTimes) {
    // Marks travel with their time: 5:10 with a, 5:59 with x then c in line order, 23:10 with b.
    // 0:05 and 0:59 are stored 1440 minutes on (0x05a5 = 1445, 0x05db = 1499), so they follow
    // 23:59 (0x059f = 1439).
    const std::vector<TimetableFileData> files = {readLines({"23:59 b10", "0:05 a59", "5:x59 a10 c59"})};
    const auto image = build(files);
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
    // Departures start at 8 + 23, after the section header, the block's two words, title and mask,
    // and stop before the 0xFFFF end and the final zero.
    const Bytes departures(bytes.begin() + 8 + 23, bytes.end() - 3);
    EXPECT_THAT(departures, ElementsAreArray(Bytes{0x36, 0x01, 'a',  0x00,     // 5:10
                                                   0x67, 0x01, 'x',  0x00,     // 5:59, first in the file
                                                   0x67, 0x01, 'c',  0x00,     // 5:59, second
                                                   0x6e, 0x05, 'b',  0x00,     // 23:10
                                                   0x9f, 0x05, 0x00,           // 23:59
                                                   0xa5, 0x05, 0x00,           // 0:05
                                                   0xdb, 0x05, 'a',  0x00}));  // 0:59
}

TEST(TimetableImageBuilder, SortsTheHighestTimes) {
    // Times from 32639 up are ordinary times to the sort.
    const auto image = build({readLines({"5 4 6"})});
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
    // The three times come out ascending, 0x7ffc to 0x7ffe, each followed only by its zero.
    EXPECT_THAT(Bytes(bytes.begin() + 31, bytes.end() - 3),
                ElementsAreArray({0xfc, 0x7f, 0x00, 0xfd, 0x7f, 0x00, 0xfe, 0x7f, 0x00}));
}

TEST(TimetableImageBuilder, BlocksWithoutTitleTakeBlockZeros) {
    const auto image =
        build({readLines({"#Weekday", "[SAT]", "#Saturday Express!!", "[SUN]"}), readLines({"[SUN]"})});
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
    const auto title = [&](std::size_t block) {
        return std::string(bytes.begin() + static_cast<long>(block) + 4,
                           bytes.begin() + static_cast<long>(block) + 22);
    };
    // File 1: blocks 2, 1, 0 at 8, 33, 58; file 2 at 83: blocks 1, 0 at 91, 116.
    EXPECT_EQ(title(8), "Weekday           ");
    EXPECT_EQ(title(33), "Saturday Express!!");
    EXPECT_EQ(title(58), "Weekday           ");
    EXPECT_EQ(title(91), std::string(18, ' '));
    EXPECT_EQ(title(116), std::string(18, ' '));
}

// One block whose section is exactly `sectionBytes` long (at least 33): 8 header bytes, the block's
// 24 bytes and its departures, padded with marks on the first departure.
TimetableFileData fileOfSize(std::size_t sectionBytes) {
    // Departures take 3 bytes each; a remainder of 1 or 2 bytes becomes 'a' marks on the first.
    // For 34 or 35 there is no departure to carry them, so the section stays 33 bytes.
    const std::size_t departureBytes = sectionBytes - 33;
    DayBlock block;
    block.departures.assign(departureBytes / 3, departure(300));
    if (!block.departures.empty()) {
        block.departures[0].marks.assign(departureBytes % 3, 'a');
    }
    return fileData({block});
}

TEST(TimetableImageBuilder, ImageOfExactly20001BytesBuilds) {
    // Six sections of 3033 bytes make 18198, the seventh of 1802 brings 20000, and the final zero
    // makes exactly 20001.
    std::vector<TimetableFileData> files(6, fileOfSize(3033));
    files.push_back(fileOfSize(1802));
    // 1000 departures of 3 bytes plus 1 byte give 3001, the largest block the decoder accepts.
    EXPECT_EQ(packedSize(files[0].blocks[0]), 3001U);

    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << buildErrorText(image.error());
    EXPECT_EQ(image.value().length, 20001U);
    EXPECT_EQ(image.value().bytes[20000], 0x00);
    EXPECT_THAT(Bytes(image.value().bytes.begin() + 19998, image.value().bytes.begin() + 20000),
                ElementsAreArray({0xff, 0xff}));  // the last block's end
}

TEST(TimetableImageBuilder, OneByteMoreNamesTheFileThatPassesTheLimit) {
    std::vector<TimetableFileData> files(6, fileOfSize(3033));
    files.push_back(fileOfSize(1803));
    const auto tooLarge = build(files);
    ASSERT_FALSE(tooLarge.ok());
    // 18198 + 1803 + 1 = 20002: the error names index 6, the file whose section passes the limit,
    // with the size counted with the final zero.
    EXPECT_EQ(tooLarge.error(), (BuildError{BuildErrorCode::ImageTooLarge, 6, 20002}));

    files.back() = fileOfSize(1802);
    files.push_back(fileOfSize(33));
    const auto oneFileMore = build(files);
    ASSERT_FALSE(oneFileMore.ok());
    // 20000 + 33 + 1 = 20034, so the eighth file, index 7, is named.
    EXPECT_EQ(oneFileMore.error(), (BuildError{BuildErrorCode::ImageTooLarge, 7, 20034}));

    const auto firstFile = build({fileOfSize(20001), fileOfSize(33)});
    ASSERT_FALSE(firstFile.ok());
    // The first file alone reaches 20002, so index 0 is reported and the second file is never
    // counted.
    EXPECT_EQ(firstFile.error(), (BuildError{BuildErrorCode::ImageTooLarge, 0, 20002}));
}

TEST(TimetableImageBuilder, EmptyListAndFileWithoutBlocksAreRefused) {
    const auto empty = build({});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), BuildError{BuildErrorCode::NoFiles});

    TimetableFileData noBlocks;
    noBlocks.blocks.clear();
    const auto withoutBlocks = build({fileOfSize(33), noBlocks});
    ASSERT_FALSE(withoutBlocks.ok());
    // NoDayBlocks carries the index of the file without blocks, here 1, though file 0 is fine.
    EXPECT_EQ(withoutBlocks.error(), (BuildError{BuildErrorCode::NoDayBlocks, 1}));
}

TEST(TimetableImageBuilder, SamplesBuild) {
    std::vector<std::string> paths;
    for (const std::string_view sample : kSamples) {
        paths.push_back(test::sourcePath(sample));
    }
    const auto files = readFiles(paths);
    ASSERT_EQ(files.size(), kSamples.size());
    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << buildErrorText(image.error());
    EXPECT_LT(image.value().length, kImageCapacity);
}

}  // namespace
}  // namespace tavenmori
