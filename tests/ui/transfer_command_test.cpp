/*
 * Tests TransferCommand with gtest, against a ScriptedDeviceLink that records its calls and
 * packets and answers from scripted results, and against a sink that records every message shown.
 * Each test writes CR LF timetable files into a fresh temporary directory, runs the command on a
 * list of entries, then checks the messages and what reached the link. The expected image is
 * rebuilt separately with TimetableReader and TimetableImageBuilder. Comparing the bytes from
 * packet 3 onward against it checks both the uploaded content and the order of the files. transfer
 * is checked beside run and must give the same message along with whether the transfer completed.
 */
#include "ui/transfer_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/timetable_image.h"
#include "conversion/timetable_reader.h"
#include "upload/scripted_device_link.h"

namespace tavenmori {

// Defined in the namespace of TransferMessage so gtest finds it and prints failed message
// comparisons field by field.
void PrintTo(const TransferMessage& message, std::ostream* out) {
    *out << "{text \"" << message.text << "\", title \"" << message.title << "\", icon "
         << (message.icon == TransferMessage::Icon::Error ? "error" : "none") << ", detail \""
         << message.detail << "\"}";
}

namespace {

using test::ScriptedDeviceLink;
using Icon = TransferMessage::Icon;

// An arbitrary handle that is only passed through to the link.
constexpr WindowHandle kWindow = 42;
const std::string kTimetableError = "時刻表に異常がありました。";

std::vector<std::uint8_t> bytes(const TimetableImage& image) {
    // Copies the image's view into a vector so it can be compared with what the link received.
    return {image.view().begin(), image.view().end()};
}

// Keeps every message shown, in order, for tests to inspect.
class RecordingMessageSink : public MessageSink {
  public:
    std::vector<TransferMessage> shown;
    void show(const TransferMessage& message) override { shown.push_back(message); }
};

// A directory of timetable files that lives as long as the test.
class TransferCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string; the
        // ASSERT stops SetUp when no directory was made.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavenmori-transfer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the directory together with every file the test wrote.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the lines, each ended by CR LF, and returns the entry that lists the file.
    TransferEntry write(const std::string& name, const std::vector<std::string>& lines) {
        // Opened in binary mode so "\r\n" is written unchanged on every platform; writing a name
        // again replaces the file's contents.
        std::ofstream out(dir_ / name, std::ios::binary);
        for (const std::string& line : lines) {
            out << line << "\r\n";
        }
        return entry(name);
    }
    // The entry is built from the name and the directory with a trailing slash; the file need not
    // exist.
    TransferEntry entry(const std::string& name) const { return {name, dir_.string() + "/"}; }

    TimetableImage expectedImage(const TransferList& list) const {
        std::vector<TimetableFileData> files;
        for (const TransferEntry& e : list) {
            // Reads the files in list order. On the first failure it records a test failure and
            // returns an empty image, so later byte comparisons fail as well.
            auto file = TimetableReader::read(e.path());
            if (!file) {
                ADD_FAILURE() << describe(file.error());
                return {};
            }
            files.push_back(file.value());
        }
        auto image = TimetableImageBuilder::build(files);
        if (!image) {
            ADD_FAILURE() << describe(asReadError(image.error(), ""));
            return {};
        }
        return image.value();
    }

    std::filesystem::path dir_;
    ScriptedDeviceLink link_;
    RecordingMessageSink messages_;
    // Declared after link_ and messages_, so both exist before the command is built from them.
    TransferCommand command_{link_, messages_};
};

TEST_F(TransferCommandTest, EmptyListShowsNothingAndLeavesTheLinkAlone) {
    command_.run({}, kWindow);
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_TRUE(link_.calls.empty());
}

// Reading stops at the first malformed file, so the missing third file is never reported.
TEST_F(TransferCommandTest, MalformedSecondFileShowsTheTimetableErrorAndUploadsNothing) {
    // B.TBL holds minute 60 on its second line.
    const TransferList list = {write("A.TBL", {"#First", "5:10 20"}), write("B.TBL", {"#Second", "5:60"}),
                               entry("MISSING.TBL")};
    command_.run(list, kWindow);

    ASSERT_EQ(messages_.shown.size(), 1u);
    const TransferMessage& message = messages_.shown[0];
    EXPECT_EQ(message.text, kTimetableError);
    EXPECT_EQ(message.icon, Icon::Error);
    EXPECT_EQ(message.title, "Tavenmori");
    EXPECT_TRUE(message.detail.starts_with(list[1].path() + ":2: ")) << message.detail;
    EXPECT_TRUE(link_.calls.empty());
}

TEST_F(TransferCommandTest, MissingFileShowsTheTimetableErrorForTheWholeFile) {
    // GONE.TBL is never written. The detail gives its path followed by ": " with no line number,
    // since the whole file is at fault.
    const TransferList list = {write("A.TBL", {"5:10"}), entry("GONE.TBL")};
    command_.run(list, kWindow);

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, kTimetableError);
    EXPECT_EQ(messages_.shown[0].icon, Icon::Error);
    EXPECT_TRUE(messages_.shown[0].detail.starts_with(list[1].path() + ": ")) << messages_.shown[0].detail;
    EXPECT_TRUE(link_.calls.empty());
}

// Each file: one block of 840 departures, 2553 bytes in the image. Seven fit; the eighth carries the
// image past its last offset.
TEST_F(TransferCommandTest, ImageTooLargeShowsTheTimetableErrorAndUploadsNothing) {
    // Builds " 00 01 … 59"; fourteen hours from 5 to 18 make 14 × 60 = 840 departures per file.
    std::string minutes;
    for (int m = 0; m < 60; ++m) {
        minutes += (m < 10 ? " 0" : " ") + std::to_string(m);
    }
    std::vector<std::string> lines;
    for (int hour = 5; hour < 19; ++hour) {
        lines.push_back(std::to_string(hour) + ":" + minutes);
    }
    TransferList list;
    for (char name = 'A'; name <= 'H'; ++name) {
        list.push_back(write(std::string(1, name) + ".TBL", lines));
    }
    command_.run(list, kWindow);

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, kTimetableError);
    EXPECT_EQ(messages_.shown[0].icon, Icon::Error);
    EXPECT_EQ(messages_.shown[0].title, "Tavenmori");
    // The error names the eighth file, list[7].
    EXPECT_TRUE(messages_.shown[0].detail.starts_with(list[7].path() + ": ")) << messages_.shown[0].detail;
    EXPECT_TRUE(link_.calls.empty());

    // Without the eighth file the same timetables go through.
    list.pop_back();
    link_.replies = {"4f4b"};
    command_.run(list, kWindow);
    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[1].text, "時刻表の転送が完了しました");
    // Seven file blocks of 2553 bytes plus one byte give 17872 bytes from packet 3 onward.
    EXPECT_EQ(link_.bytesFrom(3).size(), 7u * 2553u + 1u);
}

TEST_F(TransferCommandTest, EachLinkOutcomeShowsItsMessage) {
    struct Case {
        const char* name;
        std::int16_t connectResult;
        std::int16_t communicationState;
        std::deque<std::vector<std::int32_t>> exchanges;
        std::deque<std::string> replies;
        TransferMessage expected;
        bool completed;
    };
    // ConnectFailed has connectResult 0, and LinkBusy has communication state -1. In the failure
    // cases, Flag shows the last number of the failing exchange. The 9-byte reply with a NUL shows
    // only the part before the NUL, and the data reply is cut to its first fifteen characters.
    const Case cases[] = {
        {"ConnectFailed",
         0,
         0,
         {},
         {},
         {"サーバーの接続に失敗しました。", "Tavenmori", Icon::None, ""},
         false},
        {"LinkBusy", 1, -1, {}, {}, {"サーバーが使用中です。", "Tavenmori", Icon::None, ""}, false},
        {"Completed",
         1,
         0,
         {{0, 1}, {0, 1}},
         {"4f4b"},
         {"時刻表の転送が完了しました", "Tavenmori", Icon::None, ""},
         true},
        {"DeviceOutOfMemory",
         1,
         0,
         {{1}},
         {"4552"},
         {"Quorvel側でメモリを確保できませんでした。 転送を中止します", "Tavenmori", Icon::Error, ""},
         false},
        {"TransferFailed on the announce",
         1,
         0,
         {{0, 3}},
         {std::string("4e47\0tail", 9)},
         {"データ転送に失敗しました。\rFlag =3\rSTR  = 4e47", "Tavenmori", Icon::Error, ""},
         false},
        {"TransferFailed on the data",
         1,
         0,
         {{1}, {0, 0, 2}},
         {"4f4b", "6e6f20616e73776572"},
         {"データ転送に失敗しました。\rFlag =2\rSTR  = 6e6f20616e73776", "Tavenmori", Icon::Error, ""},
         false},
    };
    const TransferList list = {write("A.TBL", {"#Weekday", "5:10 a35"})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh link and sink, so one case's script and messages cannot reach the
        // next.
        ScriptedDeviceLink link;
        link.connectResult = c.connectResult;
        link.communicationState = c.communicationState;
        link.exchanges = c.exchanges;
        link.replies = c.replies;
        RecordingMessageSink messages;
        TransferCommand(link, messages).run(list, kWindow);
        EXPECT_EQ(messages.shown, std::vector<TransferMessage>{c.expected});

        // A second link with the same script, so transfer's outcome does not depend on what run
        // left in the first link.
        ScriptedDeviceLink again;
        again.connectResult = c.connectResult;
        again.communicationState = c.communicationState;
        again.exchanges = c.exchanges;
        again.replies = c.replies;
        // transfer returns a report instead of showing anything, and here every case yields one.
        const auto report = TransferCommand::transfer(list, kWindow, again);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->message, c.expected);
        EXPECT_EQ(report->completed, c.completed);
    }
}

TEST_F(TransferCommandTest, UploadsTheFilesInListOrder) {
    const TransferEntry a = write(
        "A.TBL", {"#Weekday", "5:10 a35", "0:05", "[SAT][SUN]", "6:00 30", "A:Express", "$ST1:A10 = 5"});
    const TransferEntry b = write("B.TBL", {"6:00"});
    const TransferEntry c = write("C.TBL", {"#Other", "[MON]", "7:15 45"});
    // The list order C, A, B differs from alphabetical order on purpose.
    const TransferList list = {c, a, b};
    link_.replies = {"4f4b"};
    command_.run(list, kWindow);

    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, "時刻表の転送が完了しました");
    const TimetableImage expected = expectedImage(list);
    ASSERT_GE(link_.packets.size(), 2u);
    // Packet 1 carries the image length as two bytes, low byte first; for example, a length of
    // 0x0123 gives {0x23, 0x01}.
    EXPECT_EQ(link_.packets[1], (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expected.length & 0xFF),
                                                           static_cast<std::uint8_t>(expected.length >> 8)}));
    EXPECT_EQ(link_.bytesFrom(3), bytes(expected));
    // The same files in alphabetical order give different bytes, so the match above depends on
    // list order.
    EXPECT_NE(link_.bytesFrom(3), bytes(expectedImage({a, b, c})));
}

TEST_F(TransferCommandTest, WindowHandleReachesTheLink) {
    link_.replies = {"4f4b"};
    command_.run({write("A.TBL", {"5:10"})}, -123456);
    ASSERT_GE(link_.calls.size(), 3u);
    // The third call to the link is SetJob, with the window handle as its first argument.
    EXPECT_TRUE(link_.calls[2].starts_with("SetJob(-123456,")) << link_.calls[2];
}

// Nothing survives a run: once the file is mended, the next transfer reads it again and goes through.
TEST_F(TransferCommandTest, SecondRunAfterAFailureReadsTheFilesAgain) {
    // The first run fails to read this file and shows the timetable error.
    const TransferList list = {write("A.TBL", {"5:10 a"})};
    command_.run(list, kWindow);
    write("A.TBL", {"5:10 15"});
    link_.replies = {"4f4b"};
    command_.run(list, kWindow);

    ASSERT_EQ(messages_.shown.size(), 2u);
    EXPECT_EQ(messages_.shown[0].text, kTimetableError);
    EXPECT_EQ(messages_.shown[1].text, "時刻表の転送が完了しました");
    // The uploaded bytes match the rewritten file, so nothing read in the failed run was kept.
    EXPECT_EQ(link_.bytesFrom(3), bytes(expectedImage(list)));
}

}  // namespace
}  // namespace tavenmori
