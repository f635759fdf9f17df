#include "transfer/transfer_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/grouped_count.h"
#include "conversion/packed_timetables.h"
#include "testing/fixtures.h"
#include "testing/scripted_device_link.h"
#include "testing/temporary_directory.h"

namespace tavenmori {

void PrintTo(const TransferMessage& message, std::ostream* out) {
    *out << "{text \"" << message.text << "\", title \"" << message.title << "\", icon "
         << static_cast<int>(message.icon) << ", detail \"" << message.detail << "\"}";
}

namespace {

using test::ScriptedDeviceLink;
using Icon = TransferMessage::Icon;

constexpr WindowHandle kWindow = 42;
const std::string kTimetableError = "時刻表に異常がありました。";

UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {kind, 0, {}};
}

// The entry that lists a committed fixture.
TransferEntry fixtureEntry(std::string_view name) {
    const std::filesystem::path path = test::fixturePath(name);
    return {path.filename().string(), path.parent_path().string() + "/"};
}

// A directory of timetable files that lives as long as the test, and the messages its transfers showed.
class TransferCommandTest : public ::testing::Test {
  protected:
    // Transfers as the window and the command line do, and keeps the message they would show.
    std::optional<TransferReport> send(const TransferList& list, DeviceLink& link,
                                       WindowHandle window = kWindow) {
        std::optional<TransferReport> report = transferTimetables(list, window, link);
        if (report) {
            shown_.push_back(report->message);
        }
        return report;
    }

    // Writes the lines, each ended by CR LF, and returns the entry that lists the file.
    TransferEntry write(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(dir_.path() / name, std::ios::binary);
        for (const std::string& line : lines) {
            out << line << "\r\n";
        }
        return entry(name);
    }
    TransferEntry entry(const std::string& name) const { return {name, dir_.path().string() + "/"}; }

    test::TemporaryDirectory dir_;
    ScriptedDeviceLink link_;
    std::vector<TransferMessage> shown_;
};

TEST_F(TransferCommandTest, EmptyListShowsNothingAndLeavesTheLinkAlone) {
    send({}, link_);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(link_.calls.empty());
}

// Reading stops at the first file that does not read: that file is the one reported and selected.
TEST_F(TransferCommandTest, AFileThatDoesNotReadShowsTheTimetableErrorAndUploadsNothing) {
    struct Case {
        const char* name;
        TransferList list;
        std::string detailAfterPath;
    };
    const Case cases[] = {
        {"malformed second file",
         {write("A.TBL", {"#First", "5:10 20"}), write("B.TBL", {"#Second", "5:60"}), entry("MISSING.TBL")},
         "\n2行目: "},
        {"missing file", {write("D.TBL", {"5:10"}), entry("GONE.TBL")}, "\nファイルが見つかりません: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown_.clear();
        const auto report = send(c.list, link_);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->failedEntry, 1u);

        ASSERT_EQ(shown_.size(), 1u);
        const TransferMessage& message = shown_[0];
        EXPECT_EQ(message.text, kTimetableError);
        EXPECT_EQ(message.icon, Icon::Error);
        EXPECT_EQ(message.title, "Tavenmori");
        EXPECT_TRUE(message.detail.starts_with(c.list[1].path() + c.detailAfterPath)) << message.detail;
        EXPECT_TRUE(link_.calls.empty());
    }
}

// One block of 840 departures: 2553 bytes in the image, so seven fit and the eighth is too many.
std::vector<std::string> largeTimetable() {
    std::string minutes;
    for (int m = 0; m < 60; ++m) {
        minutes += (m < 10 ? " 0" : " ") + std::to_string(m);
    }
    std::vector<std::string> lines;
    for (int hour = 5; hour < 19; ++hour) {
        lines.push_back(std::to_string(hour) + ":" + minutes);
    }
    return lines;
}

// Eight files that each read and fit: the list is told as too large by how many bytes, and no file is named
// or selected as if it were at fault.
TEST_F(TransferCommandTest, ListTooLargeTellsByHowMuchNamingNoFileAndUploadsNothing) {
    TransferList list;
    for (char name = 'A'; name <= 'H'; ++name) {
        list.push_back(write(std::string(1, name) + ".TBL", largeTimetable()));
    }
    const auto tooLarge = send(list, link_);
    ASSERT_TRUE(tooLarge.has_value());
    EXPECT_FALSE(tooLarge->failedEntry.has_value());

    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0],
              (TransferMessage{"時刻表が大きすぎて一度に送れません。", "Tavenmori", Icon::Warning,
                               "一覧の時刻表を合わせると20,425バイトになり、一度に送れる20,001バイトを"
                               "424バイト超えます。ファイルを減らしてください"}));
    EXPECT_EQ(shown_[0].detail.find(dir_.path().string()), std::string::npos);
    EXPECT_TRUE(link_.calls.empty());

    // Without the eighth file the same timetables go through.
    list.pop_back();
    link_.replies = {"4f4b", "4f4b"};
    const auto sent = send(list, link_);
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(sent->failedEntry.has_value());
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].text, "時刻表の転送が完了しました");
    EXPECT_EQ(shown_[1].detail, "ファイル7個、17,872バイトを送りました。");
    EXPECT_EQ(link_.bytesFrom(3).size(), 7u * 2553u + 1u);
}

// The transfer stops at the first malformed file with the same message, and its detail adds every other
// problem known: each other file that does not read, wherever it stands, and the excess of those that read.
TEST_F(TransferCommandTest, TimetableErrorListsEveryOtherProblemOfTheList) {
    TransferList list = {write("A.TBL", largeTimetable()), write("B.TBL", {"#Second", "5:60"}),
                         entry("GONE.TBL"), write("D.TBL", {"6:10 a"})};
    for (char name = 'E'; name <= 'K'; ++name) {
        list.push_back(write(std::string(1, name) + ".TBL", largeTimetable()));
    }
    const auto report = send(list, link_);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failedEntry, 1u);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kTimetableError);
    EXPECT_EQ(shown_[0].icon, Icon::Error);
    const auto reason = [](TimetableErrorCode code, const TransferEntry& entry, int line) {
        return reasonText({.code = code,
                           .path = entry.path(),
                           .line = line,
                           .value = 60,
                           .digits = "60",
                           .systemError = ENOENT});
    };
    EXPECT_EQ(shown_[0].detail,
              list[1].path() + "\n2行目: " + reason(TimetableErrorCode::MinuteAboveLimit, list[1], 2) +
                  "\nほかにも直すところがあります:\n" + list[2].path() + "\n" +
                  reason(TimetableErrorCode::CannotOpen, list[2], 0) + "\n" + list[3].path() +
                  "\n1行目: " + reason(TimetableErrorCode::NoMinute, list[3], 1) +
                  "\n読める時刻表だけを合わせても20,425バイトになり、一度に送れる20,001バイトを424バイト超え"
                  "ます。ファイルを減らしてください");
    EXPECT_TRUE(link_.calls.empty());
}

// The detail of each message is told apart by the outcome it names, in the words of the message's own tests.
TEST_F(TransferCommandTest, EachLinkOutcomeShowsItsMessage) {
    using Kind = UploadOutcome::Kind;
    struct Case {
        const char* name;
        std::int16_t connectResult;
        std::int16_t communicationState;
        std::deque<std::vector<std::int32_t>> exchanges;
        std::deque<std::string> replies;
        std::string text;
        Icon icon;
        UploadOutcome outcome;
    };
    const Case cases[] = {
        {"ConnectFailed",
         0,
         0,
         {},
         {},
         "サーバーの接続に失敗しました。",
         Icon::Error,
         outcome(Kind::ConnectFailed)},
        {"LinkBusy", 1, -1, {}, {}, "サーバーが使用中です。", Icon::Warning, outcome(Kind::LinkBusy)},
        {"Completed",
         1,
         0,
         {{0, 1}, {0, 1}},
         {"4f4b", "4f4b"},
         "時刻表の転送が完了しました",
         Icon::Information,
         outcome(Kind::Completed)},
        {"DeviceOutOfMemory",
         1,
         0,
         {{1}},
         {"4552"},
         "Quorvel側でメモリを確保できませんでした。 転送を中止します",
         Icon::Error,
         outcome(Kind::DeviceOutOfMemory)},
        {"TransferFailed on the announce",
         1,
         0,
         {{0, 3}},
         {std::string("4e47\0tail", 9)},
         "データ転送に失敗しました。\rFlag =3\rSTR  = 4e47",
         Icon::Error,
         {Kind::TransferFailed, 3, "4e47"}},
        {"TransferFailed on the data",
         1,
         0,
         {{1}, {0, 0, 2}},
         {"4f4b", "6e6f20616e73776572"},
         "データ転送に失敗しました。\rFlag =2\rSTR  = 6e6f20616e73776",
         Icon::Error,
         {Kind::TransferFailed, 2, "6e6f20616e73776572"}},
    };
    const TransferList list = {write("A.TBL", {"#Weekday", "5:10 a35", "a:Rapid"})};
    const std::string endpoint = "/run/test/quorvel/link.sock";
    const std::string path = list[0].path();
    const UploadContext context{1, packTimetables({&path, 1}, ReadErrors::StopAtFirst).value().image.length,
                                endpoint};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransferMessage expected{c.text, "Tavenmori", c.icon, uploadMessage(c.outcome, context).detail};
        ScriptedDeviceLink link;
        link.connectResult = c.connectResult;
        link.communicationState = c.communicationState;
        link.exchanges = c.exchanges;
        link.replies = c.replies;
        link.endpointText = endpoint;
        shown_.clear();
        const auto report = send(list, link);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(shown_, std::vector<TransferMessage>{expected});
        EXPECT_EQ(report->completed, c.outcome.kind == Kind::Completed);
    }
}

// The message tells how many files and bytes the transfer took and where the link looked for its server.
TEST_F(TransferCommandTest, MessageTellsTheFilesTheBytesAndWhereTheServerWasLookedFor) {
    const TransferList list = {fixtureEntry(test::kFirstOfTwoTimetable),
                               fixtureEntry(test::kSecondOfTwoTimetable)};
    const std::string bytes = groupedCount(test::twoFileImage().size());

    link_.replies = {"4f4b", "4f4b"};
    send(list, link_);
    ScriptedDeviceLink full;
    full.exchanges = {{1}};
    full.replies = {"4552"};
    send(list, full);
    ScriptedDeviceLink absent;
    absent.connectResult = 0;
    absent.endpointText = "/run/test/quorvel/link.sock";
    send(list, absent);

    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[0].detail, "ファイル2個、" + bytes + "バイトを送りました。");
    EXPECT_TRUE(shown_[1].detail.starts_with("送ろうとした時刻表（" + bytes + "バイト）"))
        << shown_[1].detail;
    EXPECT_TRUE(
        shown_[2].detail.starts_with("サーバーを次の場所で探しました:\n/run/test/quorvel/link.sock\n"))
        << shown_[2].detail;
}

TEST_F(TransferCommandTest, UploadsTheFilesInListOrder) {
    const TransferList list = {fixtureEntry(test::kFirstOfTwoTimetable),
                               fixtureEntry(test::kSecondOfTwoTimetable)};
    link_.replies = {"4f4b", "4f4b"};
    send(list, link_);

    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "時刻表の転送が完了しました");
    const std::vector<std::uint8_t> expected = test::twoFileImage();
    ASSERT_GE(link_.packets.size(), 2u);
    EXPECT_EQ(link_.packets[1], (std::vector<std::uint8_t>{static_cast<std::uint8_t>(expected.size() & 0xFF),
                                                           static_cast<std::uint8_t>(expected.size() >> 8)}));
    EXPECT_EQ(link_.bytesFrom(3), expected);

    ScriptedDeviceLink reversed;
    reversed.replies = {"4f4b", "4f4b"};
    send({list[1], list[0]}, reversed);
    EXPECT_EQ(reversed.bytesFrom(3).size(), expected.size());
    EXPECT_NE(reversed.bytesFrom(3), expected);
}

// A file without departures is sent (titles alone may be meant); the completed message says so in its
// detail, and its text stays the same.
TEST_F(TransferCommandTest, CompletedTransferWarnsOfAFileWithoutDepartures) {
    const TransferList list = {write("A.TBL", {"5:10"}), write("TITLE.TBL", {"#Title only"})};
    link_.replies = {"4f4b", "4f4b"};
    send(list, link_);

    ASSERT_EQ(shown_.size(), 1u);
    const std::string warning = describe(ReadWarning{ReadWarningCode::NoDepartures, list[1].path()});
    EXPECT_FALSE(link_.bytesFrom(3).empty());
    EXPECT_EQ(shown_[0],
              (TransferMessage{"時刻表の転送が完了しました", "Tavenmori", Icon::Information,
                               "ファイル2個、" + groupedCount(link_.bytesFrom(3).size()) +
                                   "バイトを送りました。\n送ったファイルに警告が1件ありました:\n  " +
                                   list[1].path() + "（1件）\n" + warning}));

    // A transfer that did not complete sent nothing to warn about.
    ScriptedDeviceLink refusing;
    refusing.connectResult = 0;
    send(list, refusing);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].detail.find(warning), std::string::npos) << shown_[1].detail;
}

TEST_F(TransferCommandTest, WindowHandleReachesTheLink) {
    link_.replies = {"4f4b", "4f4b"};
    send({write("A.TBL", {"5:10"})}, link_, -123456);
    ASSERT_GE(link_.calls.size(), 3u);
    EXPECT_TRUE(link_.calls[2].starts_with("SetJob(-123456,")) << link_.calls[2];
}

// Nothing survives a run: once the file is mended, the next transfer reads it again and goes through.
TEST_F(TransferCommandTest, SecondRunAfterAFailureReadsTheFilesAgain) {
    const TransferList list = {write("A.TBL", {"5:10 a"})};
    send(list, link_);
    std::ofstream(list[0].path(), std::ios::binary) << test::fixtureText(test::kWorkedExampleTimetable);
    link_.replies = {"4f4b", "4f4b"};
    send(list, link_);

    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[0].text, kTimetableError);
    EXPECT_EQ(shown_[1].text, "時刻表の転送が完了しました");
    EXPECT_EQ(link_.bytesFrom(3), test::workedExampleImage());
}

// Records what the transfer reports, and cancels once it reports reading file `cancelAtFile`.
class RecordingControl : public TransferControl {
  public:
    explicit RecordingControl(std::size_t cancelAtFile = 0) : cancelAtFile_(cancelAtFile) {}

    void reading(std::size_t file, std::size_t files) override {
        stages.push_back("reading " + std::to_string(file) + "/" + std::to_string(files));
        if (file == cancelAtFile_) {
            requestCancel();
        }
    }
    void preparing() override { stages.push_back("preparing"); }
    void sending(std::optional<ExchangeProgress>) override { stages.push_back("sending"); }
    void finishing() override { stages.push_back("finishing"); }

    std::vector<std::string> stages;

  private:
    std::size_t cancelAtFile_;
};

TEST_F(TransferCommandTest, ReportsEachFileReadThenTheUpload) {
    const TransferList list = {write("A.TBL", {"5:10"}), write("B.TBL", {"6:10"}), write("C.TBL", {"7:10"})};
    link_.replies = {"4f4b", "4f4b"};
    RecordingControl control;
    const auto report = transferTimetables(list, kWindow, link_, &control);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->completed);
    EXPECT_EQ(control.stages, (std::vector<std::string>{"reading 1/3", "reading 2/3", "reading 3/3",
                                                        "preparing", "sending", "finishing"}));
}

// A cancel while the files are read stops before the next file and before the link is touched.
TEST_F(TransferCommandTest, CancelWhileReadingStopsBeforeTheLink) {
    const TransferList list = {write("A.TBL", {"5:10"}), write("B.TBL", {"6:10"}), write("C.TBL", {"7:10"})};
    RecordingControl control(2);
    const auto report = transferTimetables(list, kWindow, link_, &control);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->completed);
    EXPECT_EQ(report->message, uploadMessage({UploadOutcome::Kind::Cancelled, 0, {}}, UploadContext{}));
    EXPECT_EQ(control.stages, (std::vector<std::string>{"reading 1/3", "reading 2/3"}));
    EXPECT_TRUE(link_.calls.empty());
}

}  // namespace
}  // namespace tavenmori
