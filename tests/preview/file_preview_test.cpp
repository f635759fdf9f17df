/*
 * Tests timetablePreviewLines, which reads a timetable file and gives the lines a preview shows:
 * block headings with day names in 【】, hours with their minutes, letter and $ entries, then the
 * reader's warnings. The first test ties the file preview to previewLines of the committed decoded
 * image. The others write small files into a temporary folder and check the single error line, the
 * ※ marks and when the default block, which has no days, is shown.
 */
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
    // The committed image of the worked example must preview exactly like the file it was built
    // from.
    const auto committed = TimetableImageDecoder::decode(test::workedExampleImage());
    ASSERT_TRUE(committed.ok());
    EXPECT_EQ(timetablePreviewLines(test::fixturePath(test::kWorkedExampleTimetable)),
              previewLines(committed.value().files.at(0)));

    // 【曜日の指定なし】 heads the default block; "(発車なし)" stands for a block without departures.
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

    // A file that cannot be opened also gives one line naming it.
    const Lines missing = timetablePreviewLines(directory.path().string() + "/MISSING.TBL");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("MISSING.TBL: "), std::string::npos) << missing[0];
}

TEST(TimetablePreview, WarnsOfAFileWithoutDepartures) {
    test::TemporaryDirectory directory;
    const std::string titleOnly = directory.path().string() + "/TITLE.TBL";
    // A title alone still shows the default block, and the NoDepartures warning follows it.
    std::ofstream(titleOnly, std::ios::binary) << "#Title only\r\n";
    EXPECT_EQ(timetablePreviewLines(titleOnly),
              (Lines{"【曜日の指定なし】 Title only", "  (発車なし)",
                     describe(ReadWarning{ReadWarningCode::NoDepartures, titleOnly})}));
}

// The departures and headings a warning is about carry «※», and the warnings follow with their lines.
TEST(TimetablePreview, MarksWhatTheWarningsAreAbout) {
    test::TemporaryDirectory directory;
    const std::string path = directory.path().string() + "/TYPO.TBL";
    // Trouble in this text includes 15,30 joined by a comma, an hour of 9 with no minutes, a
    // lowercase [mon] heading, a label text longer than fits, and an empty $ST2 entry.
    std::ofstream(path, std::ios::binary)
        << "a:Rapid\r\nB:Local\r\nC:快速 元町・中華街行き 各駅\r\n$ST1:A10\r\n$ST2:\r\n[MON]\r\n#Weekday\r\n"
           "8:05 15,30 a45\r\n9\r\n[mon]\r\n6:00\r\n";
    const auto checked = TimetableReader::readChecked(path);
    ASSERT_TRUE(checked.ok());
    ASSERT_EQ(checked.value().warnings.size(), 5u);
    // Marked items carry ※: before the minute, the heading or the entry; the long label text
    // appears cut.
    EXPECT_EQ(timetablePreviewLines(path), (Lines{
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

// One file text, with its expected preview and a description printed on failure.
struct DefaultBlockCase {
    const char* what;
    const char* text;
    Lines expected;
};

// The default block is shown when it holds a title or a departure that no day block shows. A day block
// without a title of its own carries the default block's in the image, so such a title is shown there.
TEST(TimetablePreview, ShowsTheDefaultBlockOnlyWhenItHoldsItsOwn) {
    // The default block is dropped when every day block shows its title or departures, and kept
    // for its own title, its own departures or minutes carrying its own letter.
    const std::vector<DefaultBlockCase> cases = {
        {"its title carried by every day block",
         "#森駅前行き\r\n[MON]\r\n6:00\r\n[SAT]\r\n7:00\r\n",
         {"【月】 森駅前行き", "  06時 00", "【土】 森駅前行き", "  07時 00"}},
        {"empty", "[MON]\r\n#Weekday\r\n6:00\r\n", {"【月】 Weekday", "  06時 00"}},
        {"its title held in each day block's",
         "#Mori\r\n[MON]\r\n#Weekday Mori\r\n6:00\r\n[SAT]\r\n7:00\r\n",
         {"【月】 Weekday Mori", "  06時 00", "【土】 Mori", "  07時 00"}},
        {"its departures repeated by day blocks",
         "6:00\r\n7:00\r\n[MON]\r\n6:00\r\n[SAT]\r\n7:00\r\n",
         {"【月】 (題名なし)", "  06時 00", "【土】 (題名なし)", "  07時 00"}},
        {"a departure of its own",
         "6:00 30\r\n[MON]\r\n6:00\r\n",
         {"【曜日の指定なし】 (題名なし)", "  06時 00 30", "【月】 (題名なし)", "  06時 00"}},
        {"a departure whose marks are its own",
         "a:Rapid\r\n6:a00\r\n[MON]\r\n6:00\r\n",
         {"【曜日の指定なし】 (題名なし)", "  06時 a00", "【月】 (題名なし)", "  06時 00", "記号 a: Rapid"}},
        {"a title of its own",
         "#Own\r\n[MON]\r\n#Weekday\r\n6:00\r\n",
         {"【曜日の指定なし】 Own", "  (発車なし)", "【月】 Weekday", "  06時 00"}},
        {"the only block", "6:00\r\n", {"【曜日の指定なし】 (題名なし)", "  06時 00"}},
    };
    test::TemporaryDirectory directory;
    const std::string path = directory.path().string() + "/CASE.TBL";
    // Every case reuses one path; the temporary stream is closed at the end of its statement,
    // before the preview reads the file.
    for (const DefaultBlockCase& each : cases) {
        std::ofstream(path, std::ios::binary) << each.text;
        EXPECT_EQ(timetablePreviewLines(path), each.expected) << each.what;
    }
}

// A default block that a warning is about stays, so that the mark has its place.
TEST(TimetablePreview, ShowsADefaultBlockAWarningIsAbout) {
    test::TemporaryDirectory directory;
    const std::string path = directory.path().string() + "/HOUR.TBL";
    // The bare 9 draws a warning about the default block, so that block is kept even though [MON]
    // repeats 9:09.
    std::ofstream(path, std::ios::binary) << "9\r\n[MON]\r\n9:09\r\n";
    const auto checked = TimetableReader::readChecked(path);
    ASSERT_TRUE(checked.ok());
    ASSERT_EQ(checked.value().warnings.size(), 1u);
    EXPECT_EQ(timetablePreviewLines(path),
              (Lines{"【曜日の指定なし】 (題名なし)", "  09時 ※09", "【月】 (題名なし)", "  09時 09",
                     describe(checked.value().warnings[0])}));
}

}  // namespace
}  // namespace tavenmori
