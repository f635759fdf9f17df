#include "transfer/transfer_message.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <string_view>

#include "common/grouped_count.h"
#include "conversion/cp932.h"
#include "conversion/timetable_image_layout.h"
#include "system/error_text.h"
#include "transfer/link_library_message.h"
#include "upload/applet_protocol.h"
#include "upload/device_link.h"

namespace tavenmori {

namespace {

using Icon = TransferMessage::Icon;

// The device stores only a whole image that it has checked: unless it had every byte of the image, it
// keeps the timetable it had.
constexpr char kPreviousTimetableKept[] = "Quorvelには前の時刻表がそのまま残っています。";
// Once the device had every byte, only it can tell whether it stored them; a new transfer that completes
// settles it.
constexpr char kEitherTimetable[] = "Quorvelには新しい時刻表と前の時刻表のどちらが入っているか分かりません。";
constexpr char kSendAgainToFindOut[] =
    "もう一度送ってください。転送が完了すれば、Quorvelには新しい時刻表が入っています。";
// True also when the device held no timetable at all.
constexpr char kTimetableUnchanged[] = "Quorvelの時刻表は変わっていません。";
constexpr char kCheckTheServer[] =
    "サーバー（quorvel-emu）が動いているか確かめてから、もう一度送ってください。";
constexpr char kStartTheServer[] =
    "quorvel-emuを起動するか、Quorvelの接続を確かめてから、もう一度送ってください。";
constexpr char kUpdate[] = "サーバー（quorvel-emu）とこのプログラムを同じ版にそろえてください。";
constexpr char kMakeTheDirectoryPrivate[] =
    "ソケットのフォルダーを自分だけが書き込める自分のフォルダーにするか、QUORVEL_LINK_SOCKETで"
    "自分のソケットを指定してください。";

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

// A bound in seconds, with a tenth where it is not whole (rounded up, so the bound told was reached).
std::string seconds(std::chrono::milliseconds bound) {
    const auto tenths = (bound.count() + 99) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10)) + "秒";
}

// The reply as the message's text shows it: up to its first zero byte, at most kReplyShownBytes.
std::string_view shownReply(const UploadOutcome& outcome) {
    const std::string_view reply = outcome.reply;
    return reply.substr(0, std::min(reply.find('\0'), kReplyShownBytes));
}

// The whole reply, up to its first zero byte.
std::string_view wholeReply(const UploadOutcome& outcome) {
    const std::string_view reply = outcome.reply;
    return reply.substr(0, reply.find('\0'));
}

// What the applet gave as its reason after the reply's code.
std::string refusalReason(const UploadOutcome& outcome) {
    const std::string_view reply = wholeReply(outcome);
    std::string_view reason = reply.substr(std::min(applet::kReplyCodeBytes, reply.size()));
    reason.remove_prefix(std::min(reason.find_first_not_of(' '), reason.size()));
    return cp932ToUtf8(reason);
}

std::string replyLine(const UploadOutcome& outcome) {
    const std::string_view reply = wholeReply(outcome);
    return reply.empty() ? std::string() : "Quorvelの返事: " + cp932ToUtf8(reply);
}

// What happened to the link, in words, with the advice that goes with it.
struct Told {
    std::string what;
    std::string advice;
};

Told linkProblemText(const LinkProblem& problem) {
    using Code = LinkProblem::Code;
    const std::string errorText = system::errorText(problem.error);
    const std::string user = std::to_string(problem.user);
    switch (problem.code) {
        case Code::CannotConnect:
            if (problem.error == ENOENT || problem.error == ECONNREFUSED) {
                return {"サーバーが動いていません（" + errorText + "）。", kStartTheServer};
            }
            return {"サーバーに接続できません（" + errorText + "）。", kStartTheServer};
        case Code::PeerUnchecked:
            return {"ソケットの相手を確かめられません（" + errorText + "）。", kCheckTheServer};
        case Code::PeerAnotherUser:
            return {"ソケットで待っているのは別のユーザー（uid " + user + "）のサーバーです。",
                    "自分のユーザーでquorvel-emuを起動するか、QUORVEL_LINK_SOCKETで自分のソケットを"
                    "指定してください。"};
        case Code::DirectoryUnchecked:
            return {"ソケットのフォルダーを確かめられません（" + errorText + "）。",
                    kMakeTheDirectoryPrivate};
        case Code::DirectoryIsLink:
            return {"ソケットのフォルダーはフォルダーへのリンクです。", kMakeTheDirectoryPrivate};
        case Code::DirectoryAnotherOwner:
            return {"ソケットのフォルダーは別のユーザー（uid " + user + "）のものです。",
                    kMakeTheDirectoryPrivate};
        case Code::DirectoryWritableByOthers:
            return {"ソケットのフォルダーにはほかのユーザーも書き込めます。", kMakeTheDirectoryPrivate};
        case Code::ServerFull:
            return {
                "サーバーはつないでいるプログラムが多すぎるため、接続を断りました（" + problem.text + "）。",
                "しばらく待ってから、もう一度送ってください。"};
        case Code::VersionRefused:
            return {"サーバーはこのプログラムの通信の版を受け付けませんでした（" + problem.text + "）。",
                    kUpdate};
        case Code::Refused:
            return {"サーバーが接続を断りました（" + problem.text + "）。", kCheckTheServer};
        case Code::VersionMismatch:
            return {"サーバーの通信の版（" + std::to_string(problem.theirVersion) +
                        "）がこのプログラムの版（" + std::to_string(problem.ourVersion) + "）と違います。",
                    kUpdate};
        case Code::SilenceBound:
            return {"サーバーから" + seconds(problem.bound) + "のあいだ応答がありませんでした。",
                    "Quorvelの電源が入っていてつながっているか確かめてから、もう一度送ってください。"};
        case Code::ExchangeBound:
            return {"通信が、与えられた" + seconds(problem.bound) + "を過ぎても終わりませんでした。",
                    "Quorvelの電源が入っていてつながっているか確かめてから、もう一度送ってください。"};
        case Code::ConnectionLost:
            return {"通信の途中でサーバーとの接続が切れました。", kCheckTheServer};
        case Code::ServerViolation:
            return {"サーバーから取り決めに合わないデータが届きました。",
                    "サーバー（quorvel-emu）がこのプログラムと同じ版か確かめてください。"};
        case Code::ExchangeTooLarge:
            return {"このプログラムが組み立てたデータが、サーバーへ送れる大きさを超えました。",
                    "このプログラムの誤りです。送るファイルを減らしてから、もう一度送ってください。"};
    }
    return {"サーバーとの通信に失敗しました。", kCheckTheServer};
}

// What a failed exchange tells when the link did not say why: from the status alone.
Told statusText(std::int32_t status) {
    switch (status) {
        case link_status::kNoAnswer:
            return {"サーバーから応答がありませんでした。",
                    "Quorvelの電源が入っていてつながっているか確かめてから、もう一度送ってください。"};
        case link_status::kConnectionLost:
            return linkProblemText({.code = LinkProblem::Code::ConnectionLost});
        case link_status::kProtocolError:
            return linkProblemText({.code = LinkProblem::Code::ServerViolation});
        case link_status::kNotConnected:
            return {"サーバーにつながっていませんでした。", kCheckTheServer};
        default:
            return {"サーバーが知らない状態（" + std::to_string(status) + "）を返しました。",
                    kCheckTheServer};
    }
}

std::string transferFailedDetail(const UploadOutcome& outcome) {
    const std::string_view code = wholeReply(outcome).substr(0, applet::kReplyCodeBytes);
    const std::string reply = replyLine(outcome);
    switch (outcome.status) {
        case link_status::kCompleted:
            // After the announce only "4f4b" and "4552" have outcomes of their own, so a completed exchange
            // with another reply is the announce's unless the device had the image.
            if (outcome.imageTaken) {
                return lines(
                    {code == applet::kReplyError
                         ? "Quorvelは時刻表のデータを受け取りましたが、誤り（" +
                               std::string(applet::kReplyError) + "）を返しました。"
                         : std::string(
                               "Quorvelは時刻表のデータを受け取りましたが、保存したと答えませんでした。"),
                     reply, kEitherTimetable, kSendAgainToFindOut});
            }
            return lines({"Quorvelの返事が分からないため、時刻表を送りませんでした。", reply,
                          kPreviousTimetableKept,
                          "Quorvelの時刻表アプリがこのプログラムと合っているか確かめてください。"});
        case link_status::kRefusedByApplet: {
            const std::string reason = refusalReason(outcome);
            return lines({reason.empty() ? "Quorvelが通信を断りました（理由は返ってきませんでした）。"
                                         : "Quorvelが通信を断りました。理由: " + reason,
                          kPreviousTimetableKept, "もう一度送ってください。"});
        }
        default: {
            const Told told =
                outcome.problem ? linkProblemText(*outcome.problem) : statusText(outcome.status);
            if (outcome.imageTaken) {
                return lines({told.what, reply, kEitherTimetable, kSendAgainToFindOut});
            }
            return lines({told.what, reply, kPreviousTimetableKept, told.advice});
        }
    }
}

std::string connectFailedDetail(const UploadOutcome& outcome, const UploadContext& context) {
    const Told told = outcome.problem ? linkProblemText(*outcome.problem) : Told{{}, kStartTheServer};
    return lines({context.endpoint.empty() ? "" : "サーバーを次の場所で探しました:\n" + context.endpoint,
                  told.what, told.advice});
}

std::string completedDetail(const UploadContext& context) {
    std::string detail = "ファイル" + std::to_string(context.fileCount) + "個、" +
                         groupedCount(context.imageBytes) + "バイトを送りました。";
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

// A file of the list that does not read or is too large by itself, as the file that stopped the transfer
// is told: its path, then the line and the reason.
std::string fileProblemLines(const TimetableError& error) {
    if (error.code == TimetableErrorCode::ImageTooLarge) {
        // Checked alone, where its place in the list tells nothing.
        return lines({error.path, "このファイルだけで" + groupedCount(static_cast<std::size_t>(error.value)) +
                                      "バイトになり、一度に送れる" + groupedCount(kImageCapacity) +
                                      "バイトを超えます"});
    }
    return lines({error.path, placedReason(error)});
}

// Each file of the check that does not read, then the image's excess when the files that read do not fit.
// `othersUncounted`: files outside the check do not read either.
std::vector<std::string> listProblemLines(const ListCheck& list, bool othersUncounted) {
    std::vector<std::string> problems;
    bool allCounted = !othersUncounted;
    for (const FileCheck& file : list.files) {
        if (file.error) {
            problems.push_back(fileProblemLines(*file.error));
            allCounted = allCounted && file.imageBytes != 0;
        }
    }
    if (!list.fits()) {
        // A file that does not read is not counted: the excess grows once it is put right.
        problems.push_back((allCounted ? "一覧の時刻表を合わせると" : "読める時刻表だけを合わせても") +
                           groupedCount(list.imageBytes) + "バイトになり、一度に送れる" +
                           groupedCount(kImageCapacity) + "バイトを" +
                           groupedCount(list.imageBytes - kImageCapacity) +
                           "バイト超えます。ファイルを減らしてください");
    }
    return problems;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text.append(text.empty() ? "" : "\n").append(part);
    }
    return text;
}

}  // namespace

std::string placedReason(const TimetableError& error) {
    const std::string place = error.line == 0 ? "" : std::to_string(error.line) + "行目: ";
    return place + reasonText(error);
}

TransferMessage timetableErrorMessage(const TimetableError& error, const ListCheck& others) {
    const std::vector<std::string> problems = listProblemLines(others, true);
    return {"時刻表に異常がありました。", kApplicationTitle, Icon::Error,
            lines({error.path, placedReason(error),
                   problems.empty() ? "" : "ほかにも直すところがあります:", joined(problems)})};
}

TransferMessage listTooLargeMessage(const ListCheck& list) {
    return {"時刻表が大きすぎて一度に送れません。", kApplicationTitle, Icon::Warning,
            joined(listProblemLines(list, false))};
}

TransferMessage uploadMessage(const UploadOutcome& outcome, const UploadContext& context) {
    using Kind = UploadOutcome::Kind;
    switch (outcome.kind) {
        case Kind::ConnectFailed:
            if (outcome.libraryProblem) {
                return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::Error,
                        linkLibraryProblemDetail(*outcome.libraryProblem)};
            }
            return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::Error,
                    connectFailedDetail(outcome, context)};
        case Kind::LinkBusy:
            return {"サーバーが使用中です。", kApplicationTitle, Icon::Warning,
                    "ほかのプログラムがサーバーを使って通信しています。その通信が終わってから、"
                    "もう一度送ってください。"};
        case Kind::Completed:
            return {"時刻表の転送が完了しました", kApplicationTitle, Icon::Information,
                    completedDetail(context)};
        case Kind::DeviceOutOfMemory:
            // The device refused an image too large for its free memory: fewer files put it right.
            return {"Quorvel側でメモリを確保できませんでした。 転送を中止します", kApplicationTitle,
                    Icon::Error,
                    lines({"送ろうとした時刻表（" + groupedCount(context.imageBytes) +
                               "バイト）がQuorvelの空きメモリに入りませんでした。",
                           kPreviousTimetableKept, "送るファイルを減らしてから、もう一度送ってください。"})};
        case Kind::TransferFailed:
            return {"データ転送に失敗しました。\rFlag =" + std::to_string(outcome.status) +
                        "\rSTR  = " + cp932ToUtf8(shownReply(outcome)),
                    kApplicationTitle, Icon::Error, transferFailedDetail(outcome)};
        case Kind::Cancelled:
            return {"転送を中止しました。", kApplicationTitle, Icon::Information, kTimetableUnchanged};
    }
    return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::Error, {}};
}

}  // namespace tavenmori
