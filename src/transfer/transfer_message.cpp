#include "transfer/transfer_message.h"

#include <algorithm>
#include <string_view>

#include "conversion/cp932.h"

namespace tavenmori {

TransferMessage timetableErrorMessage(const ReadError& error) {
    return {"時刻表に異常がありました。", kApplicationTitle, TransferMessage::Icon::Error, describe(error)};
}

TransferMessage uploadMessage(const UploadOutcome& outcome) {
    using Kind = UploadOutcome::Kind;
    using Icon = TransferMessage::Icon;
    switch (outcome.kind) {
        case Kind::ConnectFailed:
            return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::None, outcome.detail};
        case Kind::LinkBusy:
            return {"サーバーが使用中です。", kApplicationTitle, Icon::None, {}};
        case Kind::Completed:
            return {"時刻表の転送が完了しました", kApplicationTitle, Icon::None, {}};
        case Kind::DeviceOutOfMemory:
            return {"Quorvel側でメモリを確保できませんでした。 転送を中止します",
                    kApplicationTitle,
                    Icon::Error,
                    {}};
        case Kind::TransferFailed: {
            std::string_view reply = outcome.reply;
            reply = reply.substr(0, std::min(reply.find('\0'), kReplyShownBytes));
            return {"データ転送に失敗しました。\rFlag =" + std::to_string(outcome.status) +
                        "\rSTR  = " + cp932ToUtf8(reply),
                    kApplicationTitle,
                    Icon::Error,
                    {}};
        }
        case Kind::Cancelled:
            return {"転送を中止しました。", kApplicationTitle, Icon::None,
                    "Quorvelには前の時刻表がそのまま残っています。"};
    }
    return {"サーバーの接続に失敗しました。", kApplicationTitle, Icon::None, {}};
}

std::string warningDetail(std::span<const ReadWarning> warnings) {
    std::string detail;
    for (const ReadWarning& warning : warnings) {
        detail += (detail.empty() ? "" : "\n") + describe(warning);
    }
    return detail;
}

}  // namespace tavenmori
