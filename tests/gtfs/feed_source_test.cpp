/*
 * Checks that a GTFS feed gives the same timetables whether it is read from a folder, from a zip
 * of its files, or from a zip with them under a subfolder. It also checks that paths which are not
 * feeds are refused with distinct codes, and that timetable files are written all or nothing.
 * libzip builds the archives.
 */
#include "gtfs/feed_source.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "gtfs/feed.h"
#include "gtfs/stop_timetables.h"
#include "gtfs/timetable_files.h"
#include "testing/gtfs_feed_files.h"
#include "testing/temporary_directory.h"

namespace tavenmori::gtfs {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// zip_source_buffer is given 0 for freeing, so libzip reads the strings in files, which the caller
// keeps alive, when zip_close writes the archive. A failed ASSERT returns only from this helper.
void writeZip(const fs::path& path, const std::map<std::string, std::string>& files,
              const std::string& folder) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : files) {
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, (folder + name).c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// This selects stop S1 from 1 to 28 December 2026.
const ImportOptions kDecember{.stops = {"S1"}, .from = 2026y / December / 1, .to = 2026y / December / 28};

TEST(FeedSource, AZipArchiveReadsAsItsFolderDoes) {
    test::TemporaryDirectory temporary;
    test::writeFeed(temporary.path() / "feed", test::smallFeed());
    writeZip(temporary.path() / "feed.zip", test::smallFeed(), "");
    writeZip(temporary.path() / "nested.zip", test::smallFeed(), "feed/");
    const auto fromFolder = loadFeed((temporary.path() / "feed").string());
    ASSERT_TRUE(fromFolder.ok());
    const auto expected = makeTimetables(fromFolder.value(), kDecember);
    ASSERT_TRUE(expected.ok());
    for (const char* archive : {"feed.zip", "nested.zip"}) {
        const auto fromZip = loadFeed((temporary.path() / archive).string());
        ASSERT_TRUE(fromZip.ok()) << describe(fromZip.error());
        const auto made = makeTimetables(fromZip.value(), kDecember);
        ASSERT_TRUE(made.ok());
        // Only the first file's bytes are compared against those made from the folder.
        EXPECT_EQ(made.value().files.front().bytes, expected.value().files.front().bytes);
    }
}

TEST(FeedSource, WhatIsNotAFeedIsRefused) {
    test::TemporaryDirectory temporary;
    std::ofstream(temporary.path() / "notes.txt") << "not a zip";
    EXPECT_EQ(FeedSource::open((temporary.path() / "notes.txt").string()).error().code,
              GtfsErrorCode::NotAFeed);
    EXPECT_EQ(FeedSource::open((temporary.path() / "missing").string()).error().code,
              GtfsErrorCode::CannotOpenFeed);
}

TEST(TimetableFiles, WritesAllOrNothingAndReplacesOnlyWhenAsked) {
    test::TemporaryDirectory temporary;
    const std::vector<TimetableFile> files = {{.name = "A.TBL", .bytes = "#a\r\n"},
                                              {.name = "B.TBL", .bytes = "#b\r\n"}};
    std::ofstream(temporary.path() / "B.TBL") << "old";
    // B.TBL already exists and replacing is off, so the call fails with FileExists before anything
    // is written. A.TBL is not created and the directory holds only B.TBL.
    const auto refused = writeTimetableFiles(temporary.path().string(), files, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, GtfsErrorCode::FileExists);
    EXPECT_FALSE(fs::exists(temporary.path() / "A.TBL"));
    EXPECT_EQ(std::distance(fs::directory_iterator(temporary.path()), fs::directory_iterator()), 1);

    // With replacing on, both files are written and B.TBL's old content is overwritten.
    const auto written = writeTimetableFiles(temporary.path().string(), files, true);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value().size(), 2U);
    std::ifstream in(temporary.path() / "B.TBL");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#b\r\n");

    // A missing output directory gives CannotWrite.
    EXPECT_EQ(writeTimetableFiles((temporary.path() / "none").string(), files, false).error().code,
              GtfsErrorCode::CannotWrite);
}

}  // namespace
}  // namespace tavenmori::gtfs
