/*
 * Checks the texts, title and icon of the messages that report how an upload, a timetable check or
 * a too-large list ended. Each case builds an outcome or error record, passes it to uploadMessage,
 * timetableErrorMessage or listTooLargeMessage, and compares the short text with the longer
 * detail. The short text for a failed transfer carries the status and the reply. The detail says
 * what happened, whether the device still holds its old timetable, and what to do next. The
 * expected details are built from the shared sentence constants, and from describe and reasonText
 * where the wording belongs to another module.
 */
#include "transfer/transfer_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavenmori {
namespace {

using namespace std::chrono_literals;

using Kind = UploadOutcome::Kind;
using Icon = TransferMessage::Icon;

// Builds an outcome of the given kind with status 0 and an empty reply, leaving every other field
// at its default, so no link problem, library problem or taken image changes the message.
UploadOutcome outcome(UploadOutcome::Kind kind) {
    return {kind, 0, {}};
}

// Sentence that ends the detail whenever the device is known to keep its previous timetable, that
// is, whenever the image was not taken.
const std::string kKept = "Quorvelには前の時刻表がそのまま残っています。";
// Sentence used instead of kKept once the device had received every byte, because the old and the
// new timetable are then equally possible.
const std::string kEither =
    "Quorvelには新しい時刻表と前の時刻表のどちらが入っているか分かりません。\n"
    "もう一度送ってください。転送が完了すれば、Quorvelには新しい時刻表が入っています。";
// Closing advice for a connection that found no server, appended after the cause.
const std::string kStartTheServer =
    "quorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。";
// Closing advice whenever the server and this program disagree on the protocol version.
const std::string kUpdate = "サーバー（quorvel-emu）とこのプログラムを同じ版にそろえてください。";
// Closing advice after a silence or a timeout, which points at the device rather than the server.
const std::string kCheckTheDevice =
    "Quorvelの電源が入っていてつながっているか確かめてから、もう一度送ってください。";
// Closing advice after a lost connection, no connection or an unknown status, which points at the
// server.
const std::string kCheckTheServer =
    "サーバー（quorvel-emu）が動いているか確かめてから、もう一度送ってください。";

// The reply is shown up to its first zero byte, at most 15 bytes, converted from CP932.
TEST(TransferMessage, TransferFailedShowsStatusAndReply) {
    // Each case pairs a status and raw reply bytes with the text expected after the fixed first
    // line.
    struct Case {
        std::int32_t status;
        std::string reply;
        std::string shown;
    };
    // Traced by case: a 15-byte reply is shown whole; a zero at index 2 cuts it to "ab"; an
    // all-zero reply shows nothing; a negative status is printed with its sign; a 20-byte reply is
    // cut to its first 15 bytes.
    const Case cases[] = {
        {3, "0123456789abcde", "Flag =3\rSTR  = 0123456789abcde"},
        {3, std::string("ab\0cdefghijklm", 15), "Flag =3\rSTR  = ab"},
        {5, std::string(15, '\0'), "Flag =5\rSTR  = "},
        {-1, std::string("\x82\xa0\x82\xa2 OK") + std::string(8, '\0'), "Flag =-1\rSTR  = あい OK"},
        {2, "0123456789abcdefghij", "Flag =2\rSTR  = 0123456789abcde"},
    };
    for (const Case& c : cases) {
        // The expected text labels any failing case.
        SCOPED_TRACE(c.shown);
        // An empty context is enough here, because the short text of a failed transfer uses only
        // the status and the reply.
        const TransferMessage message = uploadMessage({Kind::TransferFailed, c.status, c.reply}, {});
        EXPECT_EQ(message.text, "データ転送に失敗しました。\r" + c.shown);
        EXPECT_EQ(message.title, "Tavenmori");
        EXPECT_EQ(message.icon, Icon::Error);
    }
}

// Goes through every outcome kind and link problem, one case each, comparing the short text and
// the detail together.
TEST(TransferMessage, EachMessageSaysWhatHappenedAndWhatToDo) {
    // The endpoint is what makes the connection details begin with the lookedAt prefix; fileCount
    // and imageBytes feed the completed and out-of-memory details.
    const UploadContext context{
        .fileCount = 3, .imageBytes = 1234, .endpoint = "/run/user/1000/quorvel/link.sock"};
    using Code = LinkProblem::Code;
    // Prefix the detail of a connection failure takes when the context names an endpoint; with an
    // empty context it is absent, as the "cannot tell where it looked" case shows.
    const std::string lookedAt = "サーバーを次の場所で探しました:\n/run/user/1000/quorvel/link.sock\n";
    // Builds a connection failure that carries a link problem, using the shared context so that
    // the lookedAt prefix appears.
    const auto connectFailed = [&context](LinkProblem problem) {
        return uploadMessage({.kind = Kind::ConnectFailed, .problem = std::move(problem)}, context);
    };
    // Builds a transfer failure from a link problem with an empty reply; imageTaken chooses
    // between kKept and kEither in the detail.
    const auto failedFor = [](std::int32_t status, LinkProblem problem, bool imageTaken = false) {
        return uploadMessage(
            {.kind = Kind::TransferFailed, .status = status, .imageTaken = imageTaken, .problem = problem},
            {});
    };
    // One warning in each of two files, so the completed detail lists both files with a count of 1
    // each.
    const std::vector<ReadWarning> warnings = {{ReadWarningCode::NoDepartures, "/data/A.TBL"},
                                               {ReadWarningCode::NoDepartures, "/data/B.TBL"}};
    // Builds a transfer failure from a raw reply with no link problem, so the detail is chosen
    // from the status and the reply alone.
    auto failed = [](std::int32_t status, std::string reply, bool imageTaken = false) {
        return uploadMessage({Kind::TransferFailed, status, std::move(reply), imageTaken}, {});
    };
    struct Case {
        const char* name;
        TransferMessage message;
        std::string text;
        std::string detail;
    };
    // Each case's message is built while the array is initialised; the loop below only compares.
    const Case cases[] = {
        {"no server", uploadMessage(outcome(Kind::ConnectFailed), context), "サーバーの接続に失敗しました。",
         "サーバーを次の場所で探しました:\n/run/user/1000/quorvel/link.sock\n"
         "quorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。"},
        {"no server the link trusts", connectFailed({.code = Code::PeerAnotherUser, .user = 1001}),
         "サーバーの接続に失敗しました。",
         lookedAt + "ソケットで待っているのは別のユーザー（uid 1001）のサーバーです。\n"
                    "自分のユーザーでquorvel-emuを起動するか、QUORVEL_LINK_SOCKETで自分のソケットを指定して"
                    "ください。"},
        {"nothing listens", connectFailed({.code = Code::CannotConnect, .error = ECONNREFUSED}),
         "サーバーの接続に失敗しました。",
         lookedAt + "サーバーが動いていません（Connection refused）。\n" + kStartTheServer},
        {"the server is full", connectFailed({.code = Code::ServerFull, .text = "too many clients"}),
         "サーバーの接続に失敗しました。",
         lookedAt + "サーバーはつないでいるプログラムが多すぎるため、接続を断りました（too many clients）。\n"
                    "しばらく待ってから、もう一度送ってください。"},
        {"the server refuses our version",
         connectFailed({.code = Code::VersionRefused, .text = "protocol version 2 not supported"}),
         "サーバーの接続に失敗しました。",
         lookedAt +
             "サーバーはこのプログラムの通信の版を受け付けませんでした（protocol version 2 not "
             "supported）。\n" +
             kUpdate},
        {"the server speaks another version",
         connectFailed({.code = Code::VersionMismatch, .ourVersion = 2, .theirVersion = 3}),
         "サーバーの接続に失敗しました。",
         lookedAt + "サーバーの通信の版（3）がこのプログラムの版（2）と違います。\n" + kUpdate},
        {"no server, through a link that cannot tell where it looked",
         uploadMessage(outcome(Kind::ConnectFailed), {}), "サーバーの接続に失敗しました。",
         "quorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。"},
        {"busy", uploadMessage(outcome(Kind::LinkBusy), context), "サーバーが使用中です。",
         "ほかのプログラムがサーバーを使って通信しています。その通信が終わってから、もう一度送ってください"
         "。"},
        {"completed", uploadMessage(outcome(Kind::Completed), context), "時刻表の転送が完了しました",
         "ファイル3個、1,234バイトを送りました。"},
        {"completed with warnings",
         uploadMessage(outcome(Kind::Completed), {.fileCount = 2, .imageBytes = 80, .warnings = warnings}),
         "時刻表の転送が完了しました",
         "ファイル2個、80バイトを送りました。\n送ったファイルに警告が2件ありました:\n  /data/A.TBL（1件）\n"
         "  /data/B.TBL（1件）\n" +
             describe(warnings[0]) + "\n" + describe(warnings[1])},
        {"out of memory", uploadMessage(outcome(Kind::DeviceOutOfMemory), context),
         "Quorvel側でメモリを確保できませんでした。 転送を中止します",
         "送ろうとした時刻表（1,234バイト）がQuorvelの空きメモリに入りませんでした。\n" + kKept +
             "\n送るファイルを減らしてから、もう一度送ってください。"},
        {"no answer", failed(2, std::string(15, '\0')), "データ転送に失敗しました。\rFlag =2\rSTR  = ",
         "サーバーから応答がありませんでした。\n" + kKept + "\n" + kCheckTheDevice},
        {"silence for the link's bound", failedFor(2, {.code = Code::SilenceBound, .bound = 10000ms}),
         "データ転送に失敗しました。\rFlag =2\rSTR  = ",
         "サーバーから10秒のあいだ応答がありませんでした。\n" + kKept + "\n" + kCheckTheDevice},
        {"the exchange's whole bound", failedFor(2, {.code = Code::ExchangeBound, .bound = 15534ms}),
         "データ転送に失敗しました。\rFlag =2\rSTR  = ",
         "通信が、与えられた15.6秒を過ぎても終わりませんでした。\n" + kKept + "\n" + kCheckTheDevice},
        {"no answer once the device had every byte",
         failedFor(2, {.code = Code::SilenceBound, .bound = 10000ms}, true),
         "データ転送に失敗しました。\rFlag =2\rSTR  = ",
         "サーバーから10秒のあいだ応答がありませんでした。\n" + kEither},
        {"connection lost once the device had every byte", failedFor(3, {.code = Code::ConnectionLost}, true),
         "データ転送に失敗しました。\rFlag =3\rSTR  = ",
         "通信の途中でサーバーとの接続が切れました。\n" + kEither},
        {"our own exchange too large", failedFor(4, {.code = Code::ExchangeTooLarge}),
         "データ転送に失敗しました。\rFlag =4\rSTR  = ",
         "このプログラムが組み立てたデータが、サーバーへ送れる大きさを超えました。\n" + kKept +
             "\nこのプログラムの誤りです。送るファイルを減らしてから、もう一度送ってください。"},
        {"connection lost", failed(3, std::string(15, '\0')), "データ転送に失敗しました。\rFlag =3\rSTR  = ",
         "通信の途中でサーバーとの接続が切れました。\n" + kKept + "\n" + kCheckTheServer},
        {"protocol error", failed(4, "4f4b"), "データ転送に失敗しました。\rFlag =4\rSTR  = 4f4b",
         "サーバーから取り決めに合わないデータが届きました。\nQuorvelの返事: 4f4b\n" + kKept +
             "\nサーバー（quorvel-emu）がこのプログラムと同じ版か確かめてください。"},
        {"refused with a reason", failed(5, std::string("4e47 busy") + std::string(6, '\0')),
         "データ転送に失敗しました。\rFlag =5\rSTR  = 4e47 busy",
         "Quorvelが通信を断りました。理由: busy\n" + kKept + "\nもう一度送ってください。"},
        {"refused with a reason longer than the reply shown", failed(5, "4e47 store failed: No space left"),
         "データ転送に失敗しました。\rFlag =5\rSTR  = 4e47 store fail",
         "Quorvelが通信を断りました。理由: store failed: No space left\n" + kKept +
             "\nもう一度送ってください。"},
        {"refused with a reason in CP932",
         failed(5, std::string("4e47 \x8e\x9e\x8d\x8f") + std::string(6, '\0')),
         "データ転送に失敗しました。\rFlag =5\rSTR  = 4e47 時刻",
         "Quorvelが通信を断りました。理由: 時刻\n" + kKept + "\nもう一度送ってください。"},
        {"refused without a reason", failed(5, "4e47"), "データ転送に失敗しました。\rFlag =5\rSTR  = 4e47",
         "Quorvelが通信を断りました（理由は返ってきませんでした）。\n" + kKept +
             "\nもう一度送ってください。"},
        {"not connected", failed(6, ""), "データ転送に失敗しました。\rFlag =6\rSTR  = ",
         "サーバーにつながっていませんでした。\n" + kKept + "\n" + kCheckTheServer},
        {"an error reply after the data", failed(1, "4552", true),
         "データ転送に失敗しました。\rFlag =1\rSTR  = 4552",
         "Quorvelは時刻表のデータを受け取りましたが、誤り（4552）を返しました。\nQuorvelの返事: 4552\n" +
             kEither},
        {"no reply after the data", failed(1, "", true), "データ転送に失敗しました。\rFlag =1\rSTR  = ",
         "Quorvelは時刻表のデータを受け取りましたが、保存したと答えませんでした。\n" + kEither},
        {"a refusal completed after the data", failed(1, "4e47 store failed: disk full", true),
         "データ転送に失敗しました。\rFlag =1\rSTR  = 4e47 store fail",
         "Quorvelは時刻表のデータを受け取りましたが、保存したと答えませんでした。\n"
         "Quorvelの返事: 4e47 store failed: disk full\n" +
             kEither},
        {"a reply to the announce that is neither yes nor no", failed(1, "4F4B"),
         "データ転送に失敗しました。\rFlag =1\rSTR  = 4F4B",
         "Quorvelの返事が分からないため、時刻表を送りませんでした。\nQuorvelの返事: 4F4B\n" + kKept +
             "\nQuorvelの時刻表アプリがこのプログラムと合っているか確かめてください。"},
        {"a status the link does not define", failed(-1, ""), "データ転送に失敗しました。\rFlag =-1\rSTR  = ",
         "サーバーが知らない状態（-1）を返しました。\n" + kKept + "\n" + kCheckTheServer},
        // True also of a device that held no timetable.
        {"cancelled", uploadMessage(outcome(Kind::Cancelled), context), "転送を中止しました。",
         "Quorvelの時刻表は変わっていません。"},
        {"malformed line",
         timetableErrorMessage({.code = TimetableErrorCode::MinuteAboveLimit,
                                .path = "/data/A.TBL",
                                .line = 3,
                                .value = 60,
                                .digits = "60"}),
         "時刻表に異常がありました。",
         "/data/A.TBL\n3行目: 分が59を超えています（60）: 分は0から59で書いてください"},
        {"file vanished",
         timetableErrorMessage(
             {.code = TimetableErrorCode::CannotOpen, .path = "/data/GONE.TBL", .systemError = ENOENT}),
         "時刻表に異常がありました。",
         "/data/GONE.TBL\nファイルが見つかりません: "
         "消されたか、名前が変わったか、別の場所へ移されたようです"},
        {"file that cannot be opened",
         timetableErrorMessage(
             {.code = TimetableErrorCode::CannotOpen, .path = "/data/A.TBL", .systemError = EACCES}),
         "時刻表に異常がありました。", "/data/A.TBL\nファイルを開けません（Permission denied）"},
        {"list too large, every file read",
         listTooLargeMessage({.files = {{.imageBytes = 12000}, {.imageBytes = 8424}}, .imageBytes = 20425}),
         "時刻表が大きすぎて一度に送れません。",
         "一覧の時刻表を合わせると20,425バイトになり、一度に送れる20,001バイトを424バイト超えます。"
         "ファイルを減らしてください"},
    };
    // SCOPED_TRACE names the failing case, since every case is checked by the same three
    // expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.text, c.text);
        EXPECT_EQ(c.message.title, "Tavenmori");
        EXPECT_EQ(c.message.detail, c.detail);
    }
}

// Beside the file that stopped the transfer, the detail lists every problem the check of the other files
// knows, each file with its line and reason, and by how many bytes the files that read are too large.
TEST(TransferMessage, TimetableErrorListsEveryOtherKnownProblem) {
    // The file that stopped the transfer; its path and line number open every expected detail
    // below.
    const TimetableError first{.code = TimetableErrorCode::NoMinute, .path = "/d/B.TBL", .line = 2};
    const TimetableError malformed{.code = TimetableErrorCode::MinuteAboveLimit,
                                   .path = "/d/D.TBL",
                                   .line = 7,
                                   .value = 60,
                                   .digits = "60"};
    // An open failure with ENOENT has no line, so its detail gives the path and then the reason
    // alone.
    const TimetableError gone{
        .code = TimetableErrorCode::CannotOpen, .path = "/d/E.TBL", .systemError = ENOENT};
    // Flagged as too large on its own: value 21,000 is more than the 20,001 bytes that can be sent
    // at once, while the file's imageBytes of 20,999 is left out of the readable total.
    const TimetableError alone{
        .code = TimetableErrorCode::ImageTooLarge, .path = "/d/F.TBL", .value = 21000, .fileCount = 1};
    // Start of every detail: the path, then the line and reason of the first error.
    const std::string firstLines = "/d/B.TBL\n2行目: " + reasonText(first);
    struct Case {
        const char* name;
        ListCheck others;
        std::string detail;
    };
    // Traced: 30,000 readable bytes minus the 20,001 limit gives 9,999 over; 20,002 minus 20,001
    // gives 1 over; a total of 101 is under the limit, so only firstLines remains.
    const Case cases[] = {
        {"nothing else known", {.files = {{.imageBytes = 100}}, .imageBytes = 101}, firstLines},
        {"other files that do not read, and a list too large without them",
         {.files = {{.imageBytes = 9000},
                    {.error = malformed},
                    {.error = gone},
                    {.imageBytes = 20999, .error = alone}},
          .imageBytes = 30000},
         firstLines + "\nほかにも直すところがあります:\n/d/D.TBL\n7行目: " + reasonText(malformed) +
             "\n/d/E.TBL\n" + reasonText(gone) +
             "\n/d/F.TBL\nこのファイルだけで21,000バイトになり、一度に送れる20,001バイトを超えます"
             "\n読める時刻表だけを合わせても30,000バイトになり、一度に送れる20,001バイトを9,999バイト超え"
             "ます。ファイルを減らしてください"},
        {"the other files read but are too large",
         {.files = {{.imageBytes = 12000}, {.imageBytes = 8001}}, .imageBytes = 20002},
         firstLines +
             "\nほかにも直すところがあります:\n読める時刻表だけを合わせても20,002バイトになり、一度に送れる"
             "20,001バイトを1バイト超えます。ファイルを減らしてください"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes the check of the other files along with the first error, so their problems and
        // the size overrun follow after the first error's lines.
        const TransferMessage message = timetableErrorMessage(first, c.others);
        EXPECT_EQ(message.text, "時刻表に異常がありました。");
        EXPECT_EQ(message.detail, c.detail);
    }
}

// A list too large names no file that reads and fits by itself, only those at fault by themselves.
TEST(TransferMessage, ListTooLargeNamesOnlyFilesAtFault) {
    // The one file that is too large by itself, at 20,500 bytes against 20,001.
    const TimetableError alone{
        .code = TimetableErrorCode::ImageTooLarge, .path = "/d/B.TBL", .value = 20500, .fileCount = 1};
    // The 300-byte file fits and reads, so it is not named; the overrun uses the list's own total:
    // 20,800 minus 20,001 gives 799.
    const TransferMessage message = listTooLargeMessage(
        {.files = {{.imageBytes = 300}, {.imageBytes = 20499, .error = alone}}, .imageBytes = 20800});
    EXPECT_EQ(message.text, "時刻表が大きすぎて一度に送れません。");
    EXPECT_EQ(message.detail,
              "/d/B.TBL\nこのファイルだけで20,500バイトになり、一度に送れる20,001バイトを超えます\n"
              "一覧の時刻表を合わせると20,800バイトになり、一度に送れる20,001バイトを799バイト超えます。"
              "ファイルを減らしてください");
}

// Many warnings: the detail counts them all, names each file once and shows the first few.
TEST(TransferMessage, CompletedDetailCountsTheWarningsAndNamesTheirFiles) {
    // Six warnings in A and one in B: seven in all, more than the five that the detail shows.
    std::vector<ReadWarning> warnings(
        6, ReadWarning{.code = ReadWarningCode::TimeWithoutColon, .path = "/d/A.TBL"});
    warnings.push_back({.code = ReadWarningCode::SeparatorMark, .path = "/d/B.TBL", .line = 3, .text = ","});
    for (std::size_t index = 0; index < warnings.size(); ++index) {
        warnings[index].line = static_cast<int>(index + 1);
    }
    // Only the detail matters here; the count, the per-file counts and the first warnings come
    // from the context's list.
    const std::string detail =
        uploadMessage(outcome(Kind::Completed), {.fileCount = 3, .imageBytes = 300, .warnings = warnings})
            .detail;
    std::string expected =
        "ファイル3個、300バイトを送りました。\n送ったファイルに警告が7件ありました:\n  /d/A.TBL（6件）\n  "
        "/d/B.TBL（1件）";
    // The first five warnings are described in order; the remaining two are only counted in the
    // closing line.
    for (std::size_t index = 0; index < 5; ++index) {
        expected += "\n" + describe(warnings[index]);
    }
    expected += "\nほかに警告が2件あります（「tavenmori-cli check」ですべて見られます）";
    EXPECT_EQ(detail, expected);
}

// Information when the transfer ended as asked; an error for a malformed timetable or a device without the
// memory, as those boxes always had; a warning for a list too large or a busy link, which the person
// settles by sending less or later; an error when the link or the device failed.
TEST(TransferMessage, IconFollowsTheOutcome) {
    // A default timetable error still gives the error icon, so the icon does not depend on the
    // error's fields.
    EXPECT_EQ(timetableErrorMessage({}).icon, Icon::Error);
    // A list only 1 byte over the limit gets a warning icon, not an error icon.
    EXPECT_EQ(listTooLargeMessage({.imageBytes = 20002}).icon, Icon::Warning);
    // Maps every outcome kind to its icon, and the loop prints the kind's number when one differs.
    const std::pair<Kind, Icon> cases[] = {
        {Kind::Completed, Icon::Information},   {Kind::Cancelled, Icon::Information},
        {Kind::DeviceOutOfMemory, Icon::Error}, {Kind::LinkBusy, Icon::Warning},
        {Kind::ConnectFailed, Icon::Error},     {Kind::TransferFailed, Icon::Error},
    };
    for (const auto& [kind, icon] : cases) {
        EXPECT_EQ(uploadMessage(outcome(kind), {}).icon, icon) << static_cast<int>(kind);
    }
}

// A library that could not be loaded is a connection failure whose detail names the library and says why.
TEST(TransferMessage, ALibraryThatCouldNotBeLoadedIsNamedWithItsReason) {
    using Problem = LinkLibraryProblem;
    // Absolute library path shared by the cases; the relative-path case uses a bare name instead,
    // and whichever path the problem holds appears in the detail.
    const std::string path = "/opt/link/libserial-link.so";
    // Each case pairs a library problem with the reason line expected between the path and the
    // closing advice.
    const struct {
        Problem problem;
        std::string reason;
    } cases[] = {
        {{.kind = Problem::Kind::RelativePath, .path = "libserial-link.so"},
         "ライブラリは「/」で始まる絶対パスで指定してください（検索パスからは探しません）。"},
        {{.kind = Problem::Kind::CannotOpen, .path = path, .error = ENOENT},
         "ファイルを開けません: No such file or directory"},
        {{.kind = Problem::Kind::UnguardedFolder, .path = path, .folder = "/opt/link"},
         "途中のフォルダー /opt/link "
         "はほかのユーザーも書き換えられるため、ライブラリが差し替えられるおそれがあります。"},
        {{.kind = Problem::Kind::NotARegularFile, .path = path}, "通常のファイルではありません。"},
        {{.kind = Problem::Kind::AnotherOwner, .path = path, .owner = 1001},
         "別のユーザー（uid 1001）のファイルです。読み込むのは自分かrootのファイルだけです。"},
        {{.kind = Problem::Kind::WritableByOthers, .path = path},
         "グループやほかのユーザーも書き込めるファイルです。ほかの人が書き換えられるライブラリは読み込みませ"
         "ん。"},
        {{.kind = Problem::Kind::NotALibrary, .path = path, .loaderText = "invalid ELF header"},
         "ライブラリとして読み込めません: invalid ELF header"},
        {{.kind = Problem::Kind::MissingOperations,
          .path = path,
          .missingOperations = {"PackData", "Get_SWData"}},
         "デバイスリンクの操作がありません: PackData, Get_SWData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // A library problem attached to a connection failure replaces the server-lookup detail
        // with the library's path and reason.
        UploadOutcome refused = outcome(Kind::ConnectFailed);
        refused.libraryProblem = c.problem;
        // The file count and size in the context do not appear, since the detail speaks only of
        // the library.
        const TransferMessage message = uploadMessage(refused, {.fileCount = 1, .imageBytes = 73});
        EXPECT_EQ(message.text, "サーバーの接続に失敗しました。");
        EXPECT_EQ(message.detail, "デバイスリンクのライブラリを読み込めませんでした:\n" + c.problem.path +
                                      "\n" + c.reason +
                                      "\n--link-library か QUORVEL_LINK_LIBRARY "
                                      "で使えるライブラリを指定してから、もう一度送ってください。");
    }
}

}  // namespace
}  // namespace tavenmori
