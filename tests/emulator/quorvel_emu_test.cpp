// The link server as a real process, driven through SocketDeviceLink and UploadSequence.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/emulator_process.h"
#include "support/fixtures.h"
#include "support/raw_connection.h"
#include "upload/link_protocol.h"
#include "upload/socket_device_link.h"
#include "upload/upload_sequence.h"

namespace tavenmori {
namespace {

namespace fs = std::filesystem;
namespace lp = link_protocol;
using test::EmulatorProcess;
using Kind = UploadOutcome::Kind;

constexpr std::chrono::milliseconds kSilenceBound{2000};
constexpr WindowHandle kWindow = 77;

UploadOutcome outcome(Kind kind) {
    return {kind, 0, {}};
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class QuorvelEmu : public ::testing::Test {
  protected:
    std::string socketPath() const { return (directory_.path() / "run" / "link.sock").string(); }
    fs::path dataDir() const { return directory_.path() / "data"; }
    fs::path stored() const { return dataDir() / "timetable.bin"; }
    fs::path previous() const { return dataDir() / "timetable.prev.bin"; }

    // Starts a server on this test's socket and data directory; it is stopped with the fixture.
    EmulatorProcess& start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--socket", socketPath(), "--data-dir", dataDir().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        servers_.push_back(
            std::make_unique<EmulatorProcess>(arguments, socketPath(), directory_.path() / "emu.log"));
        EXPECT_TRUE(servers_.back()->started()) << servers_.back()->output();
        return *servers_.back();
    }

    UploadOutcome upload(const std::vector<std::uint8_t>& bytes,
                         std::chrono::milliseconds silenceBound = kSilenceBound) {
        SocketDeviceLink link(socketPath(), silenceBound);
        return UploadSequence::run(test::asTimetableImage(bytes), bytes.size(), kWindow, link);
    }

    // A raw connection that has said hello, for speaking the protocol badly.
    int connectRaw() {
        const int fd = test::connectRaw(socketPath());
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(test::sendAll(fd, lp::encode(lp::Hello{})));
        return fd;
    }

    // The type of the first frame the server sends; nothing when it sends none.
    static std::optional<lp::MessageType> firstFrameType(int fd) {
        timeval timeout{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        lp::FrameParser parser;
        std::uint8_t byte = 0;
        while (::recv(fd, &byte, 1, 0) == 1) {
            parser.feed(std::span(&byte, 1));
            if (auto next = parser.next(); next && next.value()) {
                return next.value()->type;
            }
        }
        return std::nullopt;
    }

    // Reads frames until a State answer arrives; false when the connection ends or stays silent first.
    static bool answersState(int fd) {
        timeval timeout{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        lp::FrameParser parser;
        std::uint8_t buffer[4096];
        for (;;) {
            for (auto next = parser.next(); next && next.value(); next = parser.next()) {
                if (next.value()->type == lp::MessageType::State) {
                    return true;
                }
            }
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                return false;
            }
            parser.feed(std::span(buffer, static_cast<std::size_t>(n)));
        }
    }

    test::TemporaryDirectory directory_;
    std::vector<std::unique_ptr<EmulatorProcess>> servers_;
};

TEST_F(QuorvelEmu, StoresTheUploadedImageByteForByteAndKeepsThePreviousOne) {
    const std::vector<std::uint8_t> first = test::workedExampleImage();
    const std::vector<std::uint8_t> second = test::twoFileImage();
    ASSERT_EQ(first.size(), 125U);
    ASSERT_EQ(second.size(), 73U);
    EmulatorProcess& server = start();

    EXPECT_EQ(upload(first), outcome(Kind::Completed));
    EXPECT_EQ(readFile(stored()), first);
    EXPECT_FALSE(fs::exists(previous()));

    EXPECT_EQ(upload(second), outcome(Kind::Completed));
    EXPECT_EQ(readFile(stored()), second);
    EXPECT_EQ(readFile(previous()), first);

    const std::string output = server.output();
    EXPECT_NE(output.find("Quorvel TimeTable data taransmitter - 時刻表と通信中です"), std::string::npos)
        << output;
    EXPECT_NE(output.find("received 125/125 bytes"), std::string::npos) << output;
    EXPECT_NE(output.find("stored timetable.bin: 125 bytes, 1 file, 2 blocks, 5 departures"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("stored timetable.bin: 73 bytes, 2 files, 2 blocks, 2 departures"),
              std::string::npos)
        << output;
    EXPECT_EQ((fs::status(socketPath()).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ((fs::status(fs::path(socketPath()).parent_path()).permissions() & fs::perms::all),
              fs::perms::owner_all);

    EXPECT_EQ(server.stop(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(socketPath()));
}

TEST_F(QuorvelEmu, PacedExchangeOutlastingTheSilenceBoundCompletesOnProgress) {
    start({"--baud", "500"});  // 126 bytes on the line: about 2.5 s
    EXPECT_EQ(upload(test::workedExampleImage(), std::chrono::milliseconds(800)), outcome(Kind::Completed));
    EXPECT_EQ(readFile(stored()), test::workedExampleImage());
}

TEST_F(QuorvelEmu, TooLittleMemoryGivesDeviceOutOfMemory) {
    start({"--memory", "100"});
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::DeviceOutOfMemory));
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(QuorvelEmu, SecondClientGetsLinkBusyUntilTheHolderFreesIt) {
    start();
    SocketDeviceLink holder(socketPath(), kSilenceBound);
    ASSERT_EQ(holder.ConnectServer(), 1);
    ASSERT_EQ(holder.GetCommunicationState(), 0);

    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::LinkBusy));

    holder.SetCommunicationState(0);
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, HolderThatDiesFreesTheLink) {
    start();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SocketDeviceLink link(socketPath(), kSilenceBound);
        const bool holds = link.ConnectServer() == 1 && link.GetCommunicationState() == 0;
        link.SetCommunicationState(-1);
        ::_exit(holds ? 0 : 1);  // dies holding the link
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, NothingListeningGivesConnectFailed) {
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::ConnectFailed));
}

TEST_F(QuorvelEmu, SecondServerOnALiveSocketExitsWithThree) {
    start();
    const auto code = EmulatorProcess::runToExit({"--socket", socketPath(), "--data-dir", dataDir().string()},
                                                 directory_.path() / "second.log");
    EXPECT_EQ(code, std::optional<int>(3));
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, DroppedConnectionFailsWithinTheBoundAndKeepsTheStoredImage) {
    start();
    ASSERT_EQ(upload(test::twoFileImage()), outcome(Kind::Completed));
    servers_.back()->stop();

    start({"--drop-after-packets", "1"});
    const UploadOutcome dropped = upload(test::workedExampleImage());
    EXPECT_EQ(dropped.kind, Kind::TransferFailed);
    EXPECT_EQ(dropped.status, link_status::kConnectionLost);
    EXPECT_EQ(readFile(stored()), test::twoFileImage());
    EXPECT_FALSE(fs::exists(previous()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 1);
}

TEST_F(QuorvelEmu, StalledServerGivesNoAnswer) {
    start({"--stall"});
    EXPECT_EQ(upload(test::workedExampleImage()),
              (UploadOutcome{Kind::TransferFailed, link_status::kNoAnswer, std::string(15, '\0')}));
}

TEST_F(QuorvelEmu, CapitalisedReplyGivesTransferFailed) {
    start({"--reply", "4F4B"});
    EXPECT_EQ(upload(test::workedExampleImage()),
              (UploadOutcome{Kind::TransferFailed, link_status::kCompleted,
                             std::string("4F4B") + std::string(11, '\0')}));
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(QuorvelEmu, BadFramesCloseThatConnectionOnly) {
    start();
    const std::vector<std::vector<std::uint8_t>> badFrames = {
        {0x01, 0x00, 0x01, 0x00, 0x06},              // a payload over the bound
        {0x03, 0x00, 0x00, 0x00, 0x7e, 0xde, 0xad},  // an unknown message type
        lp::encodeFrame(lp::MessageType::Exchange,
                        std::vector<std::uint8_t>{0x05, 0x01}),  // a truncated exchange
    };
    for (const auto& frame : badFrames) {
        const int bystander = connectRaw();
        const int offender = connectRaw();
        EXPECT_TRUE(test::sendAll(offender, frame));
        EXPECT_TRUE(test::closedByServer(offender));
        ::close(offender);

        // The other connection still gets answers.
        EXPECT_TRUE(test::sendAll(bystander, lp::encodeQueryState()));
        EXPECT_TRUE(answersState(bystander));
        ::close(bystander);
    }
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, ClientsBeyondTheBoundAreRefused) {
    start();
    std::vector<int> clients;
    for (std::size_t i = 0; i < 32; ++i) {
        clients.push_back(connectRaw());
        ASSERT_EQ(firstFrameType(clients.back()), std::optional(lp::MessageType::Welcome));
    }
    const int refused = connectRaw();
    EXPECT_EQ(firstFrameType(refused), std::optional(lp::MessageType::Refusal));
    EXPECT_TRUE(test::closedByServer(refused));
    ::close(refused);

    // A slot that frees up is given out again once the server has seen the client go.
    ::close(clients.back());
    clients.pop_back();
    bool admitted = false;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !admitted && std::chrono::steady_clock::now() < giveUp;) {
        SocketDeviceLink probe(socketPath(), kSilenceBound);
        admitted = probe.ConnectServer() == 1;
    }
    EXPECT_TRUE(admitted);
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
    for (const int fd : clients) {
        ::close(fd);
    }
}

TEST_F(QuorvelEmu, ConnectionFromAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    start();
    const std::string path = socketPath();
    ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(fs::path(path).parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    EXPECT_TRUE(test::refusedAsAnotherUser(path));
    EXPECT_NE(servers_.back()->output().find("refused a connection from uid 65534"), std::string::npos);

    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

}  // namespace
}  // namespace tavenmori
