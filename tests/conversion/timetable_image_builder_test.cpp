#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "conversion/timetable_fixtures.h"
#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"

namespace tavenmori {
namespace {

using namespace testing_support;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Bytes = std::vector<std::uint8_t>;

Bytes imageBytes(const TimetableImage& image) {
    return Bytes(image.view().begin(), image.view().end());
}

// Appends the pieces of an expected image, written out as in the layout tables.
struct ExpectedImage {
    Bytes bytes;

    ExpectedImage& add(std::initializer_list<int> values) {
        for (const int value : values) {
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
        return *this;
    }
    ExpectedImage& repeat(int value, int count) {
        bytes.insert(bytes.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(value));
        return *this;
    }
};

TimetableFileData readLines(std::initializer_list<std::string_view> lines) {
    auto result = TimetableReader::parse(joinLines(lines), "T.TBL");
    EXPECT_TRUE(result.ok()) << describe(result.error());
    return std::move(result).value();
}

Result<TimetableImage, BuildError> build(const std::vector<TimetableFileData>& files) {
    return TimetableImageBuilder::build(files);
}

TEST(TimetableImageBuilder, WorkedExampleOfOneFile) {
    const std::vector<TimetableFileData> files = {
        readLines({"#Weekday", "5:10 a35", "0:05", "[SAT][SUN]", "6:00 30", "A:Express", "$ST1:A10 = 5"})};
    ExpectedImage expected;
    expected
        .add({0xff, 0xff})                                                  // 0: last file
        .add({0x23, 0x00})                                                  // 2: letter section at 35
        .add({0x3a, 0x00})                                                  // 4: block section at 58
        .add({0x53, 0x54, 0x31, 0x00})                                      // 6: name ST1
        .repeat(0x00, 9)                                                    // rest of the name field
        .add({0x41, 0x0a, 0x00, 0x00, 0xff, 0xff, 0x00, 0x05, 0x00, 0xff})  // 19: items, terminator
        .repeat(0x00, 5)                                                    // record offsets 23 to 27
        .add({0x00})                                                        // 34: end of the dollar records
        .add({0x41, 0x45, 0x78, 0x70, 0x72, 0x65, 0x73, 0x73})              // 35: A:Express
        .repeat(0x00, 13)
        .add({0x00})                                      // its 0 byte
        .add({0x00})                                      // 57: end of the letter records
        .add({0x59, 0x00})                                // 58: block 1, next block at 89
        .add({0x3a, 0x00})                                // 60: K
        .add({0x57, 0x65, 0x65, 0x6b, 0x64, 0x61, 0x79})  // 62: block 0's title
        .repeat(0x20, 11)
        .add({0x41})                                      // 80: SUN and SAT
        .add({0x68, 0x01, 0x00, 0x86, 0x01, 0x00})        // 81: 6:00, 6:30
        .add({0xff, 0xff})                                // 87
        .add({0xff, 0xff})                                // 89: block 0, last block
        .add({0x3a, 0x00})                                // 91: K
        .add({0x57, 0x65, 0x65, 0x6b, 0x64, 0x61, 0x79})  // 93: Weekday
        .repeat(0x20, 11)
        .add({0x00})                                                        // 111: mask 0
        .add({0x36, 0x01, 0x00, 0x4f, 0x01, 0x61, 0x00, 0xa5, 0x05, 0x00})  // 112: 5:10, a5:35, 0:05
        .add({0xff, 0xff})                                                  // 122
        .add({0x00});                                                       // 124: final zero byte
    ASSERT_EQ(expected.bytes.size(), 125U);

    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << image.error().reason;
    EXPECT_EQ(image.value().length, 125U);
    EXPECT_THAT(imageBytes(image.value()), ElementsAreArray(expected.bytes));
}

TEST(TimetableImageBuilder, WorkedExampleOfTwoFiles) {
    const std::vector<TimetableFileData> files = {readLines({"5:10"}), readLines({"6:00"})};
    ExpectedImage expected;
    expected
        .add({0x24, 0x00, 0x07, 0x00, 0x08, 0x00, 0x00, 0x00})  // file 1 at 0
        .add({0xff, 0xff, 0x08, 0x00})                          // its block 0 at 8
        .repeat(0x20, 18)
        .add({0x00, 0x36, 0x01, 0x00, 0xff, 0xff})
        .add({0xff, 0xff, 0x2b, 0x00, 0x2c, 0x00, 0x00, 0x00})  // file 2 at 36
        .add({0xff, 0xff, 0x2c, 0x00})                          // its block 0 at 44
        .repeat(0x20, 18)
        .add({0x00, 0x68, 0x01, 0x00, 0xff, 0xff})
        .add({0x00});
    ASSERT_EQ(expected.bytes.size(), 73U);

    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << image.error().reason;
    EXPECT_THAT(imageBytes(image.value()), ElementsAreArray(expected.bytes));
}

TEST(TimetableImageBuilder, FileWithoutRecordsAndEmptyBlocks) {
    // A second file so that the section does not start at 0: L = A + 7, K = A + 8.
    const std::vector<TimetableFileData> files = {readLines({"[SUN]"}), readLines({"#X"})};
    const auto image = build(files);
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
    // File 1: 8 header bytes, then two empty blocks of 25 bytes each.
    ASSERT_EQ(bytes.size(), 8U + 2 * 25 + 8 + 25 + 1);
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 8), ElementsAreArray({58, 0, 7, 0, 8, 0, 0, 0}));
    EXPECT_THAT(Bytes(bytes.begin() + 8, bytes.begin() + 12), ElementsAreArray({33, 0, 8, 0}));
    EXPECT_EQ(bytes[8 + 22], 0x01);  // SUN
    EXPECT_THAT(Bytes(bytes.begin() + 31, bytes.begin() + 33), ElementsAreArray({0xff, 0xff}));
    EXPECT_THAT(Bytes(bytes.begin() + 33, bytes.begin() + 37), ElementsAreArray({0xff, 0xff, 8, 0}));
    EXPECT_THAT(Bytes(bytes.begin() + 58, bytes.begin() + 66),
                ElementsAreArray({0xff, 0xff, 65, 0, 66, 0, 0, 0}));
    EXPECT_THAT(Bytes(bytes.begin() + 66, bytes.begin() + 72),
                ElementsAreArray(Bytes{0xff, 0xff, 66, 0, 'X', ' '}));
}

TEST(TimetableImageBuilder, SortsByTimeKeepingFileOrderForEqualTimes) {
    const std::vector<TimetableFileData> files = {readLines({"23:59 b10", "0:05 a59", "5:x59 a10 c59"})};
    const auto image = build(files);
    ASSERT_TRUE(image.ok());
    const Bytes bytes = imageBytes(image.value());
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
    const std::size_t departureBytes = sectionBytes - 33;
    DayBlock block;
    block.departures.assign(departureBytes / 3, departure(300));
    if (!block.departures.empty()) {
        block.departures[0].marks.assign(departureBytes % 3, 'a');
    }
    return fileData({block});
}

TEST(TimetableImageBuilder, ImageOfExactly20001BytesBuilds) {
    std::vector<TimetableFileData> files(6, fileOfSize(3033));
    files.push_back(fileOfSize(1802));
    EXPECT_EQ(packedSize(files[0].blocks[0]), 3001U);

    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << image.error().reason;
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
    EXPECT_EQ(tooLarge.error().fileIndex, 6U);
    EXPECT_THAT(tooLarge.error().reason, HasSubstr("20002"));

    files.back() = fileOfSize(1802);
    files.push_back(fileOfSize(33));
    const auto oneFileMore = build(files);
    ASSERT_FALSE(oneFileMore.ok());
    EXPECT_EQ(oneFileMore.error().fileIndex, 7U);

    const auto firstFile = build({fileOfSize(20001), fileOfSize(33)});
    ASSERT_FALSE(firstFile.ok());
    EXPECT_EQ(firstFile.error().fileIndex, 0U);
}

TEST(TimetableImageBuilder, EmptyListIsRefused) {
    const auto result = build({});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().reason.empty());
}

TEST(TimetableImageBuilder, SamplesBuild) {
    std::vector<TimetableFileData> files;
    for (const char* name : {"samples/WEEKDAY.TBL", "samples/EXPRESS.TBL"}) {
        auto result = TimetableReader::read(sourceFile(name));
        ASSERT_TRUE(result.ok()) << describe(result.error());
        files.push_back(std::move(result).value());
    }
    const auto image = build(files);
    ASSERT_TRUE(image.ok()) << image.error().reason;
    EXPECT_LT(image.value().length, kImageCapacity);
}

}  // namespace
}  // namespace tavenmori
