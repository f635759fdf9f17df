// A transfer on a thread of its own, cancelled at each of its stages, against a real quorvel-emu: it ends
// with one report, the link is free for the next client at once, and the device keeps its timetable.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/upload_harness.h"
#include "transfer/transfer_command.h"
#include "upload/applet_protocol.h"
#include "upload/socket_device_link.h"

namespace tavenmori {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kSilenceBound{5000};
// Only a test that has gone wrong waits this long.
constexpr auto kGenerousWait = 60s;

// Cancels the transfer it controls once it reports reading, or sending bytes the device has taken.
class CancellingControl : public TransferControl {
  public:
    enum class When { Reading, Sending, Never };
    explicit CancellingControl(When when) : when_(when) {}

    void reading(std::size_t, std::size_t) override {
        if (when_ == When::Reading) {
            requestCancel();
        }
    }
    void sending(std::optional<ExchangeProgress> image) override {
        if (when_ == When::Sending && image && image->received > 0) {
            requestCancel();
        }
    }

  private:
    When when_;
};

struct CancelCase {
    const char* name;
    std::vector<std::string> serverOptions;
    CancellingControl::When when;
    // Cancels once the announce has been sent, whatever the control does.
    bool cancelOnceAnnounced;
    const char* serverSaw;  // what the server's log says, when the transfer reached it
};

const CancelCase kCancels[] = {
    {"WhileReading", {}, CancellingControl::When::Reading, false, nullptr},
    // The server never answers the announce.
    {"WhileAnnouncing", {"--stall"}, CancellingControl::When::Never, true, "exchange abandoned"},
    {"WhileSending", {"--baud", "2400"}, CancellingControl::When::Sending, false, "exchange abandoned"},
};

void PrintTo(const CancelCase& cancel, std::ostream* out) {
    *out << cancel.name;
}

// A device that holds the worked example, and a list of the long timetable to send over it.
class LongOverTheWorkedExample : public test::EmulatorTest {
  protected:
    TransferList keepWorkedExampleAndListLong() {
        const std::vector<std::uint8_t> kept = test::workedExampleImage();
        std::filesystem::create_directories(dataDir());
        std::ofstream(stored(), std::ios::binary)
            .write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
        const std::filesystem::path tables = directory_.path() / "tables";
        std::filesystem::create_directories(tables);
        std::ofstream(tables / "LONG.TBL", std::ios::binary) << test::longTimetableText();
        return {{"LONG.TBL", tables.string() + "/"}};
    }
};

class TransferCancelled : public LongOverTheWorkedExample,
                          public ::testing::WithParamInterface<CancelCase> {};

TEST_P(TransferCancelled, EndsWithOneReportTheLinkFreeAndTheStoredImageKept) {
    const CancelCase& cancel = GetParam();
    const std::vector<std::uint8_t> kept = test::workedExampleImage();
    const TransferList list = keepWorkedExampleAndListLong();
    test::EmulatorProcess& server = start(cancel.serverOptions);
    ASSERT_TRUE(server.started());

    auto report = test::runDetached([list, cancel, path = socketPath()] {
        auto control = std::make_shared<CancellingControl>(cancel.when);
        test::HookedLink link(path, kSilenceBound,
                              [&](int exchange, DeviceLink&, const std::function<void()>& startExchange) {
                                  startExchange();
                                  if (exchange == 1 && cancel.cancelOnceAnnounced) {
                                      control->requestCancel();
                                  }
                              });
        return transferTimetables(list, 7, link, control.get());
    });
    const auto ended = test::waitFor(report, kGenerousWait);
    ASSERT_TRUE(ended) << "the transfer did not end";
    ASSERT_TRUE(*ended);
    EXPECT_FALSE((*ended)->completed);
    EXPECT_EQ((*ended)->message, uploadMessage({UploadOutcome::Kind::Cancelled, 0, {}}, UploadContext{}));

    // The next client finds the link free at once.
    SocketDeviceLink next(socketPath(), kSilenceBound);
    ASSERT_EQ(next.ConnectServer(), 1) << server.output();
    EXPECT_EQ(next.GetCommunicationState(), applet::kStateFree);
    next.DisConnectServer();

    EXPECT_EQ(test::readFile(stored()), kept);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"timetable.bin"});
    if (cancel.serverSaw != nullptr) {
        EXPECT_TRUE(test::eventually(
            [&] { return server.output().find(cancel.serverSaw) != std::string::npos; }, kGenerousWait))
            << server.output();
    } else {
        // Only the next client spoke to the server, and it announced no job.
        EXPECT_EQ(server.output().find("job from"), std::string::npos) << server.output();
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, TransferCancelled, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

// Told when the device has every byte of the image, and then does what the test asks.
class StoringControl : public TransferControl {
  public:
    explicit StoringControl(std::function<void(StoringControl&)> atStoring)
        : atStoring_(std::move(atStoring)) {}
    void storing() override {
        stored_ = true;
        atStoring_(*this);
    }
    bool told() const { return stored_; }

  private:
    std::function<void(StoringControl&)> atStoring_;
    bool stored_ = false;
};

class TransferAfterEveryByte : public LongOverTheWorkedExample {
  protected:
    // A transfer of the long timetable over the worked example, whose control acts once the device has
    // every byte; the server takes its time to store.
    std::optional<TransferReport> transfer(const std::function<void(StoringControl&)>& atStoring,
                                           bool& told) {
        const TransferList list = keepWorkedExampleAndListLong();
        SocketDeviceLink link(socketPath(), kSilenceBound);
        StoringControl control(atStoring);
        auto report = transferTimetables(list, 7, link, &control);
        told = control.told();
        return report;
    }
};

// The device is storing (the server holds the image in its store): 「中止」 no longer abandons the
// exchange, and the transfer reports what the device answered.
TEST_F(TransferAfterEveryByte, CancelWhileTheDeviceStoresWaitsForItsAnswer) {
    test::EmulatorProcess& server = start({"--store-delay", "1000"});
    ASSERT_TRUE(server.started());
    bool told = false;
    const auto report = transfer([](StoringControl& control) { control.requestCancel(); }, told);
    EXPECT_TRUE(told);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->completed) << report->message.detail << server.output();
    EXPECT_EQ(report->message.text, "時刻表の転送が完了しました");
    EXPECT_NE(test::readFile(stored()), test::workedExampleImage());
}

// A server that dies once it has every byte may have stored the image: the message says that the device
// holds either timetable and how to find out, never that the previous one is kept.
TEST_F(TransferAfterEveryByte, ConnectionLostAfterEveryByteSaysEitherTimetableMayBeThere) {
    test::EmulatorProcess& server = start({"--store-delay", "5000"});
    ASSERT_TRUE(server.started());
    bool told = false;
    const auto report = transfer([&server](StoringControl&) { ::kill(server.pid(), SIGKILL); }, told);
    EXPECT_TRUE(told);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->completed);
    EXPECT_EQ(report->message.text, "データ転送に失敗しました。\rFlag =3\rSTR  = ");
    EXPECT_EQ(report->message.detail,
              "通信の途中でサーバーとの接続が切れました。\n"
              "Quorvelには新しい時刻表と前の時刻表のどちらが入っているか分かりません。\n"
              "もう一度送ってください。転送が完了すれば、Quorvelには新しい時刻表が入っています。");
}

}  // namespace
}  // namespace tavenmori
