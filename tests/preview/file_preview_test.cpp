#include "preview/file_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_reader.h"
#include "preview/image_lines.h"
#include "testing/fixtures.h"
#include "testing/temporary_directory.h"

namespace tavenmori {
namespace {

using Lines = std::vector<std::string>;

TEST(TimetablePreview, ReadsBackTheImageBuiltForTheFile) {
    const auto committed = TimetableImageDecoder::decode(test::workedExampleImage());
    ASSERT_TRUE(committed.ok());
    EXPECT_EQ(timetablePreviewLines(test::fixturePath(test::kWorkedExampleTimetable)),
              previewLines(committed.value().files.at(0)));

    EXPECT_EQ(timetablePreviewLines(test::fixturePath(test::kJapaneseShiftJisTimetable)),
              (Lines{
                  "【曜日の指定なし】 森駅前行き",
                  "  (発車なし)",
                  "【月 金】 平日",
                  "  06時 a05 ｱ10",
                  "記号 a: 快速",
                  "$駅: 5",
              }));
}

TEST(TimetablePreview, ShowsWhyAFileDoesNotRead) {
    test::TemporaryDirectory directory;
    const std::string malformed = directory.path().string() + "/A.TBL";
    std::ofstream(malformed, std::ios::binary) << "5:10\r\n5:60\r\n";
    const Lines lines = timetablePreviewLines(malformed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(malformed + ":2: ", 0), 0u) << lines[0];

    const Lines missing = timetablePreviewLines(directory.path().string() + "/MISSING.TBL");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("MISSING.TBL: "), std::string::npos) << missing[0];
}

TEST(TimetablePreview, WarnsOfAFileWithoutDepartures) {
    test::TemporaryDirectory directory;
    const std::string titleOnly = directory.path().string() + "/TITLE.TBL";
    std::ofstream(titleOnly, std::ios::binary) << "#Title only\r\n";
    EXPECT_EQ(timetablePreviewLines(titleOnly),
              (Lines{"【曜日の指定なし】 Title only", "  (発車なし)",
                     describe(ReadWarning{ReadWarningCode::NoDepartures, titleOnly})}));
}

// The departures and headings a warning is about carry «※», and the warnings follow with their lines.
TEST(TimetablePreview, MarksWhatTheWarningsAreAbout) {
    test::TemporaryDirectory directory;
    const std::string path = directory.path().string() + "/TYPO.TBL";
    std::ofstream(path, std::ios::binary)
        << "a:Rapid\r\nB:Local\r\nC:快速 元町・中華街行き 各駅\r\n$ST1:A10\r\n$ST2:\r\n[MON]\r\n#Weekday\r\n"
           "8:05 15,30 a45\r\n9\r\n[mon]\r\n6:00\r\n";
    const auto checked = TimetableReader::readChecked(path);
    ASSERT_TRUE(checked.ok());
    ASSERT_EQ(checked.value().warnings.size(), 5u);
    EXPECT_EQ(timetablePreviewLines(path), (Lines{
                                               "【曜日の指定なし】 (題名なし)",
                                               "  (発車なし)",
                                               "【月】 Weekday",
                                               "  08時 05 15 ※,30 a45",
                                               "  09時 ※09",
                                               "※【曜日の指定なし】 (題名なし)",
                                               "  06時 00",
                                               "記号 a: Rapid",
                                               "記号 B: Local",
                                               "※記号 C: 快速 元町・中華街行",
                                               "$ST1: A10",
                                               "※$ST2:",
                                               describe(checked.value().warnings[0]),
                                               describe(checked.value().warnings[1]),
                                               describe(checked.value().warnings[2]),
                                               describe(checked.value().warnings[3]),
                                               describe(checked.value().warnings[4]),
                                           }));
}

}  // namespace
}  // namespace tavenmori
