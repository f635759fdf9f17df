#include "transfer/transfer_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavenmori {
namespace {

// The reply is shown up to its first zero byte, at most 15 bytes, converted from CP932.
TEST(TransferMessage, TransferFailedShowsStatusAndReply) {
    struct Case {
        std::int32_t status;
        std::string reply;
        std::string shown;
    };
    const Case cases[] = {
        {3, "0123456789abcde", "Flag =3\rSTR  = 0123456789abcde"},
        {3, std::string("ab\0cdefghijklm", 15), "Flag =3\rSTR  = ab"},
        {5, std::string(15, '\0'), "Flag =5\rSTR  = "},
        {-1, std::string("\x82\xa0\x82\xa2 OK") + std::string(8, '\0'), "Flag =-1\rSTR  = あい OK"},
        {2, "0123456789abcdefghij", "Flag =2\rSTR  = 0123456789abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const TransferMessage message =
            uploadMessage({UploadOutcome::Kind::TransferFailed, c.status, c.reply});
        EXPECT_EQ(message.text, "データ転送に失敗しました。\r" + c.shown);
        EXPECT_EQ(message.title, "Tavenmori");
        EXPECT_EQ(message.icon, TransferMessage::Icon::Error);
        EXPECT_EQ(message.detail, "");
    }
}

TEST(TransferMessage, ConnectFailedTellsWhyInTheDetail) {
    const std::string why = "ソケット /run/q.sock で待っているのは別のユーザー（uid 1001）のサーバーです";
    EXPECT_EQ(
        uploadMessage({UploadOutcome::Kind::ConnectFailed, 0, {}, why}),
        (TransferMessage{"サーバーの接続に失敗しました。", "Tavenmori", TransferMessage::Icon::None, why}));
}

TEST(TransferMessage, TimetableErrorNamesFileAndLineInTheDetail) {
    const TransferMessage message = timetableErrorMessage({.code = ReadErrorCode::MinuteAboveLimit,
                                                           .path = "/data/A.TBL",
                                                           .line = 3,
                                                           .value = 60,
                                                           .digits = "60"});
    EXPECT_EQ(message,
              (TransferMessage{"時刻表に異常がありました。", "Tavenmori", TransferMessage::Icon::Error,
                               "/data/A.TBL:3: 分が59を超えています（60）: 分は0から59で書いてください"}));
}

TEST(TransferMessage, WarningDetailHasALinePerWarning) {
    const std::vector<ReadWarning> warnings = {{ReadWarningCode::NoDepartures, "/data/A.TBL"},
                                               {ReadWarningCode::NoDepartures, "/data/B.TBL"}};
    EXPECT_EQ(warningDetail(warnings), describe(warnings[0]) + "\n" + describe(warnings[1]));
    EXPECT_EQ(warningDetail({}), "");
}

}  // namespace
}  // namespace tavenmori
