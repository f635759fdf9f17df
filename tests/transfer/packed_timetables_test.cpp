/*
 * Tests how packTimetables packs a list of timetable files into one image, kept in list order.
 * Under ReadErrors::StopAtFirst it fails on the first bad file. Under ReadErrors::ReportAll it
 * collects an error for every bad file. Warnings come back with the packed image, or inside the
 * error when some file fails.
 */
#include "transfer/packed_timetables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/temporary_directory.h"

namespace tavenmori {
namespace {

// Copies the image's bytes into a vector so they can be compared with the fixture images.
std::vector<std::uint8_t> bytes(const TimetableImage& image) {
    return {image.view().begin(), image.view().end()};
}

TEST(PackTimetables, PacksTheFilesInListOrder) {
    const std::vector<std::string> paths = {test::fixturePath(test::kFirstOfTwoTimetable),
                                            test::fixturePath(test::kSecondOfTwoTimetable)};
    // With every file good, both modes must give the same image and no warnings.
    for (const ReadErrors readErrors : {ReadErrors::StopAtFirst, ReadErrors::ReportAll}) {
        const auto packed = packTimetables(paths, readErrors);
        ASSERT_TRUE(packed.ok()) << describe(packed.error().errors.front());
        EXPECT_EQ(bytes(packed.value().image), test::twoFileImage());
        EXPECT_TRUE(packed.value().warnings.empty());
    }
}

// Line 2 of the first file has a minute above 59, the second file is good, the third is missing and
// line 1 of the fourth has no minute after its mark.
TEST(PackTimetables, StopsAtTheFirstBadFileOrReportsEveryOne) {
    test::TemporaryDirectory directory;
    const std::string dir = directory.path().string() + "/";
    // Files are written in binary so the CR LF line endings reach the reader unchanged.
    std::ofstream(dir + "A.TBL", std::ios::binary) << "5:10\r\n5:60\r\n";
    std::ofstream(dir + "D.TBL", std::ios::binary) << "6:10 a\r\n";
    const std::vector<std::string> paths = {dir + "A.TBL", test::fixturePath(test::kWorkedExampleTimetable),
                                            dir + "MISSING.TBL", dir + "D.TBL"};

    const auto first = packTimetables(paths, ReadErrors::StopAtFirst);
    ASSERT_FALSE(first.ok());
    ASSERT_EQ(first.error().errors.size(), 1u);
    EXPECT_EQ(first.error().errors[0].path, paths[0]);
    EXPECT_EQ(first.error().errors[0].line, 2);

    const auto all = packTimetables(paths, ReadErrors::ReportAll);
    ASSERT_FALSE(all.ok());
    // Three errors: A.TBL, the missing file and D.TBL; the worked example between them reads
    // cleanly and adds none.
    ASSERT_EQ(all.error().errors.size(), 3u);
    // ReportAll begins with the very error StopAtFirst gave, so the first failure is the same in
    // both modes.
    EXPECT_EQ(all.error().errors[0], first.error().errors[0]);
    EXPECT_EQ(all.error().errors[1].path, paths[2]);
    EXPECT_EQ(all.error().errors[1].line, 0);
    EXPECT_EQ(all.error().errors[2].path, paths[3]);
    EXPECT_EQ(all.error().errors[2].line, 1);
}

// A check tells every warning, also of the files beside one that does not read.
TEST(PackTimetables, KeepsTheWarningsOfTheFilesThatReadBesideAFileThatDoesNot) {
    test::TemporaryDirectory directory;
    const std::string dir = directory.path().string() + "/";
    std::ofstream(dir + "BAD.TBL", std::ios::binary) << "5:60\r\n";
    std::ofstream(dir + "WARNED.TBL", std::ios::binary) << "[MON]\r\n8:15,30\r\n8\r\n";
    const std::vector<std::string> paths = {dir + "BAD.TBL", dir + "WARNED.TBL"};

    const auto all = packTimetables(paths, ReadErrors::ReportAll);
    ASSERT_FALSE(all.ok());
    ASSERT_EQ(all.error().errors.size(), 1u);
    // Both warnings of WARNED.TBL travel inside the error, although BAD.TBL made the pack fail.
    ASSERT_EQ(all.error().warnings.size(), 2u);
    EXPECT_EQ(all.error().warnings[0].code, ReadWarningCode::SeparatorMark);
    EXPECT_EQ(all.error().warnings[0].path, paths[1]);
    EXPECT_EQ(all.error().warnings[0].line, 2);
    EXPECT_EQ(all.error().warnings[1].code, ReadWarningCode::TimeWithoutColon);
    EXPECT_EQ(all.error().warnings[1].line, 3);
}

// A file with titles alone still packs, but with a warning; so does one of day headers alone.
TEST(PackTimetables, WarnsOfFilesWithoutDepartures) {
    test::TemporaryDirectory directory;
    const std::string dir = directory.path().string() + "/";
    std::ofstream(dir + "TITLE.TBL", std::ios::binary) << "#Title only\r\nA:Express\r\n";
    std::ofstream(dir + "DAYS.TBL", std::ios::binary) << "[MON]\r\n#Monday\r\n[SAT]\r\n";
    const std::vector<std::string> paths = {
        dir + "TITLE.TBL", test::fixturePath(test::kWorkedExampleTimetable), dir + "DAYS.TBL"};
    for (const ReadErrors readErrors : {ReadErrors::StopAtFirst, ReadErrors::ReportAll}) {
        const auto packed = packTimetables(paths, readErrors);
        ASSERT_TRUE(packed.ok()) << describe(packed.error().errors.front());
        // Files with no departures still add bytes, so the image is longer than the worked example
        // alone.
        EXPECT_GT(packed.value().image.length, test::workedExampleImage().size());
        // NoDepartures warnings name only the file, with no line, in list order.
        EXPECT_EQ(packed.value().warnings,
                  (std::vector<ReadWarning>{{ReadWarningCode::NoDepartures, paths[0]},
                                            {ReadWarningCode::NoDepartures, paths[2]}}));
    }
}

}  // namespace
}  // namespace tavenmori
