#include "transfer/transfer_message.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string_view>

#include "conversion/cp932.h"
#include "transfer/link_library_message.h"
#include "upload/applet_protocol.h"
#include "upload/device_link.h"
#include "upload/socket_device_link.h"

namespace tavenmori {

namespace {

using Icon = TransferMessage::Icon;

// The device stores only a whole image that it has checked: unless the data exchange completed, it keeps
// the timetable it had.
constexpr char kPreviousTimetableKept[] = "Quorvelには前の時刻表がそのまま残っています。";
constexpr char kCheckTheServer[] =
    "サーバー（quorvel-emu）が動いているか確かめてから、もう一度送ってください。";

static_assert(kDefaultSilenceBound % std::chrono::seconds{1} == std::chrono::milliseconds::zero(),
              "the silence bound is told in whole seconds");
constexpr auto kSilenceSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kDefaultSilenceBound).count();

// The parts that are not empty, one to a line.
std::string lines(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) {
        if (!part.empty()) {
            joined.append(joined.empty() ? "" : "\n").append(part);
        }
    }
    return joined;
}

// The reply as the message shows it: up to its first zero byte, at most kReplyShownBytes, in CP932.
std::string_view shownReply(const UploadOutcome& outcome) {
    const std::string_view reply = outcome.reply;
    return reply.substr(0, std::min(reply.find('\0'), kReplyShownBytes));
}

// What the applet gave as its reason after the reply's code. A reply that fills every byte shown may
// say more than is shown.
std::string refusalReason(const UploadOutcome& outcome) {
    const std::string_view shown = shownReply(outcome);
    std::string_view reason = shown.substr(std::min(applet::kReplyCodeBytes, shown.size()));
    reason.remove_prefix(std::min(reason.find_first_not_of(' '), reason.size()));
    if (reason.empty()) {
        return {};
    }
    return cp932ToUtf8(reason) + (shown.size() == kReplyShownBytes ? "…" : "");
}

std::string transferFailedDetail(const UploadOutcome& outcome) {
    const std::string_view code = shownReply(outcome).substr(0, applet::kReplyCodeBytes);
    switch (outcome.status) {
        case link_status::kCompleted:
            // An error code after the announce is the out-of-memory outcome, so this one answers the data:
            // the applet had all of it, and only the device can tell what it kept.
            if (code == applet::kReplyError) {
                return lines({"Quorvelは時刻表のデータを受け取りましたが、誤り（" +
                                  std::string(applet::kReplyError) + "）を返しました。",
                              "Quorvelに前の時刻表が残っているかどうかは分かりません。",
                              "Quorvelで時刻表を確かめ、違っていたらもう一度送ってください。"});
            }
            return lines({"Quorvelの返事が分からないため、時刻表を送りませんでした。", kPreviousTimetableKept,
                          "Quorvelの時刻表アプリがこのプログラムと合っているか確かめてください。"});
        case link_status::kNoAnswer:
            return lines(
                {"サーバーから" + std::to_string(kSilenceSeconds) + "秒のあいだ応答がありませんでした。",
                 kPreviousTimetableKept,
                 "Quorvelの電源が入っていてつながっているか確かめてから、もう一度送ってください。"});
        case link_status::kConnectionLost:
            return lines(
                {"通信の途中でサーバーとの接続が切れました。", kPreviousTimetableKept, kCheckTheServer});
        case link_status::kProtocolError:
            return lines({"サーバーから取り決めに合わないデータが届きました。", kPreviousTimetableKept,
                          "サーバー（quorvel-emu）がこのプログラムと同じ版か確かめてください。"});
        case link_status::kRefusedByApplet: {
            const std::string reason = refusalReason(outcome);
            return lines({reason.empty() ? "Quorvelが通信を断りました（理由は返ってきませんでした）。"
                                         : "Quorvelが通信を断りました。理由: " + reason,
                          kPreviousTimetableKept, "もう一度送ってください。"});
        }
        case link_status::kNotConnected:
            return lines({"サーバーにつながっていませんでした。", kPreviousTimetableKept, kCheckTheServer});
        default:
            return lines({"サーバーが知らない状態（" + std::to_string(outcome.status) + "）を返しました。",
                          kPreviousTimetableKept, kCheckTheServer});
    }
}

std::string completedDetail(const UploadContext& context) {
    std::string detail = "ファイル" + std::to_string(context.fileCount) + "個、" +
                         std::to_string(context.imageBytes) + "バイトを送りました。";
    // What was sent may not be what the user meant: say so beside the outcome.
    if (context.warnings.empty()) {
        return detail;
    }
    std::vector<std::pair<std::string, std::size_t>>
        files;  // each warned file and its warnings, in list order
    for (const ReadWarning& warning : context.warnings) {
        if (files.empty() || files.back().first != warning.path) {
            files.emplace_back(warning.path, 0);
        }
        ++files.back().second;
    }
    detail += "\n送ったファイルに警告が" + std::to_string(context.warnings.size()) + "件ありました:";
    for (const auto& [path, count] : files) {
        detail += "\n  " + path + "（" + std::to_string(count) + "件）";
    }
    constexpr std::size_t kWarningsShown = 5;
    for (std::size_t index = 0; index < context.warnings.size() && index < kWarningsShown; ++index) {
        detail += "\n" + describe(context.warnings[index]);
    }
    if (context.warnings.size() > kWarningsShown) {
        detail += "\nほかに警告が" + std::to_string(context.warnings.size() - kWarningsShown) +
                  "件あります（「tavenmori-cli check」ですべて見られます）";
    }
    return detail;
}

}  // namespace

std::string placedReason(const ReadError& error) {
    const std::string place = error.line == 0 ? "" : std::to_string(error.line) + "行目: ";
    return place + reasonText(error);
}

TransferMessage timetableErrorMessage(const ReadError& error) {
    return {"時刻表に異常がありました。", kApplicationTitle, Icon::Error,
            lines({error.path, placedReason(error)})};
}

TransferMessage uploadMessage(const UploadOutcome& outcome, const UploadContext& context) {
    using Kind = UploadOutcome::Kind;
    switch (outcome.kind) {
        case Kind::ConnectFailed:
            if (outcome.libraryProblem) {
                return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::None,
                        linkLibraryProblemDetail(*outcome.libraryProblem)};
            }
            return {
                "サーバーの接続に失敗しました。", kApplicationTitle, Icon::None,
                lines({context.endpoint.empty() ? "" : "サーバーを次の場所で探しました:\n" + context.endpoint,
                       outcome.detail,
                       "quorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。"})};
        case Kind::LinkBusy:
            return {"サーバーが使用中です。", kApplicationTitle, Icon::None,
                    "ほかのプログラムがサーバーを使って通信しています。その通信が終わってから、"
                    "もう一度送ってください。"};
        case Kind::Completed:
            return {"時刻表の転送が完了しました", kApplicationTitle, Icon::None, completedDetail(context)};
        case Kind::DeviceOutOfMemory:
            return {"Quorvel側でメモリを確保できませんでした。 転送を中止します", kApplicationTitle,
                    Icon::Error,
                    lines({"送ろうとした時刻表（" + std::to_string(context.imageBytes) +
                               "バイト）がQuorvelの空きメモリに入りませんでした。",
                           kPreviousTimetableKept, "送るファイルを減らしてから、もう一度送ってください。"})};
        case Kind::TransferFailed:
            return {"データ転送に失敗しました。\rFlag =" + std::to_string(outcome.status) +
                        "\rSTR  = " + cp932ToUtf8(shownReply(outcome)),
                    kApplicationTitle, Icon::Error, transferFailedDetail(outcome)};
        case Kind::Cancelled:
            return {"転送を中止しました。", kApplicationTitle, Icon::None, kPreviousTimetableKept};
    }
    return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::None, {}};
}

}  // namespace tavenmori
