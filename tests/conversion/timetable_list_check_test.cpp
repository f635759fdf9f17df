/*
 * Checks checkTimetables, which measures a list of timetable files for the packed image without
 * building it. Each path gets a FileCheck with the bytes that file adds, any warnings, or the
 * error that stopped it, and the list gets the image size and whether it fits kImageCapacity.
 * Sizes are compared with what packTimetables actually produces. A bad file is reported and
 * counted as zero bytes while the other files are still measured, and an optional callback, asked
 * before each file, can stop the run.
 */
#include "conversion/timetable_list_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "conversion/packed_timetables.h"
#include "conversion/timetable_image_layout.h"
#include "testing/fixtures.h"
#include "testing/temporary_directory.h"

namespace tavenmori {
namespace {

TEST(CheckTimetables, MeasuresEachFileAndTheImageAsPackingMakesIt) {
    struct Case {
        std::vector<std::string> fixtures;
        std::vector<std::size_t> fileBytes;
        std::size_t imageBytes;
    };
    // The image is the sum of the file sizes plus one byte, 124 + 1 = 125 and 36 + 36 + 1 = 73,
    // while an empty list gives 0.
    const Case cases[] = {
        {{std::string(test::kWorkedExampleTimetable)}, {124}, 125},
        {{std::string(test::kFirstOfTwoTimetable), std::string(test::kSecondOfTwoTimetable)}, {36, 36}, 73},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& name : c.fixtures) {
            paths.push_back(test::fixturePath(name));
        }
        const ListCheck check = checkTimetables(paths);
        ASSERT_EQ(check.files.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(check.files[i], (FileCheck{.imageBytes = c.fileBytes[i]})) << paths[i];
        }
        EXPECT_EQ(check.imageBytes, c.imageBytes);
        EXPECT_TRUE(check.fits());
        // packTimetables is only asked for a non-empty list, and its image length must equal the
        // measured size.
        if (!paths.empty()) {
            const auto packed = packTimetables(paths, ReadErrors::ReportAll);
            ASSERT_TRUE(packed.ok());
            EXPECT_EQ(packed.value().image.length, check.imageBytes);
        }
    }
}

TEST(CheckTimetables, CountsAListPastTheCapacity) {
    // 161 × 124 + 1 = 19965 fits; one more file makes 20089, which does not.
    std::vector<std::string> paths(161, test::fixturePath(test::kWorkedExampleTimetable));
    EXPECT_EQ(checkTimetables(paths).imageBytes, 19965u);
    EXPECT_TRUE(checkTimetables(paths).fits());
    // The 162nd copy adds 124 bytes, 19965 + 124 = 20089, which is past kImageCapacity, yet that
    // file has no error of its own: going over shows only in fits().
    paths.push_back(paths.front());
    const ListCheck past = checkTimetables(paths);
    EXPECT_EQ(past.imageBytes, 20089u);
    EXPECT_GT(past.imageBytes, kImageCapacity);
    EXPECT_FALSE(past.fits());
    EXPECT_FALSE(past.files.back().error);
}

TEST(CheckTimetables, ReportsEveryBadFileWithItsLineAndReasonAndMeasuresTheOthers) {
    test::TemporaryDirectory directory;
    const std::string dir = directory.path().string() + "/";
    // Binary mode keeps the CRLF endings as written. A.TBL fails on its second line, D.TBL has a
    // mark with no minute after it, and T.TBL holds only a title.
    std::ofstream(dir + "A.TBL", std::ios::binary) << "5:10\r\n5:60\r\n";
    std::ofstream(dir + "D.TBL", std::ios::binary) << "6:10 a\r\n";
    std::ofstream(dir + "T.TBL", std::ios::binary) << "#Kita\r\n";
    // The good fixture sits between bad files, so a failure must not stop the later files from
    // being read.
    const std::vector<std::string> paths = {dir + "A.TBL", test::fixturePath(test::kWorkedExampleTimetable),
                                            dir + "MISSING.TBL", dir + "D.TBL", dir + "T.TBL"};

    const ListCheck check = checkTimetables(paths);

    ASSERT_EQ(check.files.size(), 5u);
    ASSERT_TRUE(check.files[0].error);
    EXPECT_EQ(check.files[0].error->code, TimetableErrorCode::MinuteAboveLimit);
    EXPECT_EQ(check.files[0].error->line, 2);
    EXPECT_EQ(check.files[0].error->path, paths[0]);
    EXPECT_FALSE(reasonText(*check.files[0].error).empty());
    EXPECT_EQ(check.files[0].imageBytes, 0u);
    EXPECT_EQ(check.files[1], (FileCheck{.imageBytes = 124}));
    ASSERT_TRUE(check.files[2].error);
    EXPECT_EQ(check.files[2].error->code, TimetableErrorCode::CannotOpen);
    ASSERT_TRUE(check.files[3].error);
    EXPECT_EQ(check.files[3].error->code, TimetableErrorCode::NoMinute);
    EXPECT_EQ(check.files[3].error->line, 1);
    // A file with no departures gives a warning rather than an error, and its size still counts
    // toward the image.
    EXPECT_EQ(check.files[4].warnings, (std::vector<ReadWarning>{{ReadWarningCode::NoDepartures, paths[4]}}));
    EXPECT_FALSE(check.files[4].error);
    // Only files without an error add bytes, and kFinalZeroBytes is added once for the whole list.
    EXPECT_EQ(check.imageBytes, 124u + check.files[4].imageBytes + kFinalZeroBytes);
}

// Asked before each file: once it says no, no further file is read.
TEST(CheckTimetables, ReadsNoFurtherFileOnceToldToStop) {
    const std::vector<std::string> paths(3, test::fixturePath(test::kWorkedExampleTimetable));
    std::size_t asked = 0;
    // The callback returns true only the first time, so one file is read. It is asked again before
    // the second file and gets false, and it is never asked about the third.
    const ListCheck check = checkTimetables(paths, [&asked] { return ++asked <= 1; });
    EXPECT_EQ(check.files, (std::vector<FileCheck>{{.imageBytes = 124}}));
    EXPECT_EQ(asked, 2u);
}

}  // namespace
}  // namespace tavenmori
