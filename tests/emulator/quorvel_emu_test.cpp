// The link server as a real process, driven through SocketDeviceLink and UploadSequence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/file_descriptor.h"
#include "system/unix_socket.h"
#include "testing/fixtures.h"
#include "testing/forwarding_device_link.h"
#include "testing/raw_connection.h"
#include "testing/upload_harness.h"
#include "upload/applet_protocol.h"
#include "upload/link_protocol.h"
#include "upload/socket_device_link.h"
#include "upload/upload_sequence.h"

namespace tavenmori {
namespace {

namespace fs = std::filesystem;
namespace lp = link_protocol;
using test::EmulatorProcess;
using test::readFile;
using Kind = UploadOutcome::Kind;

constexpr std::chrono::milliseconds kSilenceBound{2000};
constexpr WindowHandle kWindow = 77;

UploadOutcome outcome(Kind kind) {
    return {kind, 0, {}};
}

class QuorvelEmu : public test::EmulatorTest {
  protected:
    UploadOutcome upload(const std::vector<std::uint8_t>& bytes,
                         std::chrono::milliseconds silenceBound = kSilenceBound) {
        SocketDeviceLink link(socketPath(), silenceBound);
        return UploadSequence::run(test::asTimetableImage(bytes), bytes.size(), kWindow, link);
    }

    // A raw connection that has said hello.
    system::UniqueFd connectRaw() {
        system::UniqueFd fd = test::connectRaw(socketPath());
        EXPECT_TRUE(fd);
        EXPECT_TRUE(system::writeAll(fd.get(), lp::encode(lp::Hello{})));
        return fd;
    }

    // The type of the first frame the server sends; nothing when it sends none.
    static std::optional<lp::MessageType> firstFrameType(int fd) {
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

    // The log is written by a thread of its own, a moment after the upload.
    EXPECT_TRUE(test::eventually(
        [&] { return server.output().find("stored timetable.bin: 73 bytes") != std::string::npos; },
        kSilenceBound));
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
    // 126 bytes take 1.05 s on the slowest line the client waits for, longer than its silence bound.
    start({"--baud", "1200"});
    EXPECT_EQ(upload(test::workedExampleImage(), std::chrono::milliseconds(800)), outcome(Kind::Completed));
    EXPECT_EQ(readFile(stored()), test::workedExampleImage());
}

// Progress keeps an exchange alive only as long as its bytes take at 1200 baud, plus the silence bound;
// the outcome names that bound, not the silence bound.
TEST_F(QuorvelEmu, ExchangePacedBelow1200BaudEndsWithNoAnswer) {
    start({"--baud", "300"});  // 126 bytes take 4.2 s; the client gives them 0.8 s + 1.05 s
    EXPECT_EQ(upload(test::workedExampleImage(), std::chrono::milliseconds(800)),
              (UploadOutcome{.kind = Kind::TransferFailed,
                             .status = link_status::kNoAnswer,
                             .problem = LinkProblem{.code = LinkProblem::Code::ExchangeBound,
                                                    .bound = std::chrono::milliseconds(1850)}}));
}

TEST_F(QuorvelEmu, TooLittleMemoryGivesDeviceOutOfMemory) {
    start({"--memory", "100"});
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::DeviceOutOfMemory));
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(QuorvelEmu, SecondClientGetsLinkBusyUntilTheHolderFreesIt) {
    const EmulatorProcess& emulator = start();
    SocketDeviceLink holder(socketPath(), kSilenceBound);
    ASSERT_EQ(holder.ConnectServer(), 1);
    ASSERT_EQ(holder.GetCommunicationState(), 0);

    // The busy client (the third, after the start's probe and the holder) leaves at once, while its link
    // lives on.
    SocketDeviceLink busy(socketPath(), kSilenceBound);
    EXPECT_EQ(UploadSequence::run(test::asTimetableImage(test::workedExampleImage()),
                                  test::workedExampleImage().size(), kWindow, busy),
              outcome(Kind::LinkBusy));
    EXPECT_TRUE(test::eventually(
        [&] { return emulator.output().find("client 3 disconnected") != std::string::npos; }, kSilenceBound))
        << emulator.output();

    holder.SetCommunicationState(0);
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, NothingListeningGivesConnectFailed) {
    EXPECT_EQ(
        upload(test::workedExampleImage()),
        (UploadOutcome{.kind = Kind::ConnectFailed,
                       .problem = LinkProblem{.code = LinkProblem::Code::CannotConnect, .error = ENOENT}}));
}

TEST_F(QuorvelEmu, SecondServerOnALiveSocketExitsWithThree) {
    start();
    const auto code = EmulatorProcess::runToExit({"--socket", socketPath(), "--data-dir", dataDir().string()},
                                                 directory_.path() / "second.log");
    EXPECT_EQ(code, std::optional<int>(3));
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

// A socket file at `path` that nothing listens on, as a server that was killed leaves behind.
void leaveStaleSocket(const std::string& path) {
    const system::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = system::unixSocketAddress(path);
    ASSERT_TRUE(fd && address);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)), 0);
}

TEST_F(QuorvelEmu, OfServersStartedTogetherOverAStaleSocketExactlyOneListens) {
    constexpr int kRounds = 50;
    constexpr int kServers = 4;
    for (const fs::path& directory : {fs::path(socketPath()).parent_path(), dataDir()}) {
        ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        leaveStaleSocket(socketPath());
        std::vector<std::unique_ptr<EmulatorProcess>> servers;
        for (int i = 0; i < kServers; ++i) {
            const auto log = directory_.path() / ("round-" + std::to_string(round) + "-" + std::to_string(i));
            servers.push_back(
                EmulatorProcess::launch({"--socket", socketPath(), "--data-dir", dataDir().string()}, log));
        }
        int listening = 0;
        for (const auto& server : servers) {
            const auto saysItListens = [&server] {
                return server->output().find("listening on") != std::string::npos;
            };
            ASSERT_TRUE(test::eventually([&] { return server->ended() || saysItListens(); },
                                         EmulatorProcess::kStartTimeout));
            if (saysItListens()) {
                ++listening;
            } else {
                EXPECT_EQ(server->exitCode(), std::optional<int>(3)) << server->output();
            }
        }
        ASSERT_EQ(listening, 1);
        EXPECT_TRUE(test::socketAccepts(socketPath()));
    }
}

TEST_F(QuorvelEmu, HolderThatFallsSilentIsDroppedAndAnotherClientThenUploads) {
    EmulatorProcess& server = start({"--idle-timeout", "2"});
    const system::UniqueFd holder = connectRaw();
    ASSERT_TRUE(system::writeAll(holder.get(), lp::encodeQueryState()));
    ASSERT_EQ(firstFrameType(holder.get()), std::optional(lp::MessageType::Welcome));
    ASSERT_EQ(firstFrameType(holder.get()), std::optional(lp::MessageType::State));

    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::LinkBusy));
    EXPECT_TRUE(test::closedByServer(holder.get()));
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
    EXPECT_TRUE(test::eventually(
        [&] { return server.output().find(" closed: silent for 2 s") != std::string::npos; }, kSilenceBound))
        << server.output();
}

TEST_F(QuorvelEmu, SilentConnectionsAreClosedSoTheyCannotLockEveryoneOut) {
    start({"--idle-timeout", "2"});
    std::vector<system::UniqueFd> silent;
    for (std::size_t i = 0; i < 32; ++i) {
        // Half of them say hello first.
        silent.push_back(i % 2 == 0 ? connectRaw() : test::connectRaw(socketPath()));
        ASSERT_TRUE(silent.back());
    }
    // Refused as soon as it is accepted, before it could say hello.
    const system::UniqueFd refused = test::connectRaw(socketPath());
    ASSERT_TRUE(refused);
    EXPECT_EQ(firstFrameType(refused.get()), std::optional(lp::MessageType::Refusal));

    for (const auto& connection : silent) {
        EXPECT_TRUE(test::closedByServer(connection.get()));
    }
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

TEST_F(QuorvelEmu, MakesTheDirectoriesItCreatesPrivateWhateverTheUmask) {
    // As in the README: the socket and the data in one directory that does not exist yet.
    const fs::path fresh = directory_.path() / "quorvel-test";
    const std::string socket = (fresh / "link.sock").string();
    const mode_t previousMask = ::umask(0);
    EmulatorProcess server({"--socket", socket, "--data-dir", (fresh / "device").string()}, socket,
                           directory_.path() / "fresh.log");
    ::umask(previousMask);
    ASSERT_TRUE(server.started()) << server.output();

    SocketDeviceLink link(socket, kSilenceBound);
    const std::vector<std::uint8_t> image = test::workedExampleImage();
    EXPECT_EQ(UploadSequence::run(test::asTimetableImage(image), image.size(), kWindow, link),
              outcome(Kind::Completed));
    EXPECT_EQ(readFile(fresh / "device" / "timetable.bin"), image);
    for (const fs::path& directory : {fresh, fresh / "device"}) {
        EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all) << directory;
    }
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
              (UploadOutcome{
                  .kind = Kind::TransferFailed,
                  .status = link_status::kNoAnswer,
                  .problem = LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = kSilenceBound}}));
}

TEST_F(QuorvelEmu, CapitalisedReplyGivesTransferFailed) {
    start({"--reply", "4F4B"});
    EXPECT_EQ(upload(test::workedExampleImage()),
              (UploadOutcome{Kind::TransferFailed, link_status::kCompleted, "4F4B"}));
    EXPECT_FALSE(fs::exists(stored()));
}

// Takes the announce's reply for "4f4b" whatever the server said, so that the data exchange follows.
class AnnounceTakenAsAcceptedLink : public test::ForwardingDeviceLink {
  public:
    using ForwardingDeviceLink::ForwardingDeviceLink;

    void Get_SWData(char (&reply)[kReplyBufferBytes]) override {
        ForwardingDeviceLink::Get_SWData(reply);
        if (++replies_ == 1) {
            std::copy(applet::kReplyOk.begin(), applet::kReplyOk.end(), reply);
        }
    }

  private:
    int replies_ = 0;
};

// A completed data exchange stands for a stored image only when the reply says so: no reply, the error
// code or a refusal fail the transfer, with the whole reply, the device having had every byte.
TEST_F(QuorvelEmu, DataExchangeCompletedWithoutTheAppletsWordGivesTransferFailed) {
    const std::string longReason =
        "4e47 store failed: cannot write timetable.bin in /var/lib/quorvel: No space left";
    for (const std::string& reply : {std::string("4552"), std::string(), std::string("4e47"), longReason}) {
        SCOPED_TRACE(reply);
        test::EmulatorProcess& emulator = start({"--reply", reply});
        SocketDeviceLink socketLink(socketPath(), kSilenceBound);
        AnnounceTakenAsAcceptedLink link(socketLink);
        const std::vector<std::uint8_t> image = test::workedExampleImage();
        EXPECT_EQ(UploadSequence::run(test::asTimetableImage(image), image.size(), kWindow, link),
                  (UploadOutcome{Kind::TransferFailed, link_status::kCompleted, reply, true}));
        emulator.stop();
    }
}

// Sends the announced length as one byte, so that the applet cannot read the announce.
class ShortAnnounceLink : public test::ForwardingDeviceLink {
  public:
    using ForwardingDeviceLink::ForwardingDeviceLink;

    void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) override {
        Send_1byteHexNumData(mode, static_cast<std::uint8_t>(value));
    }
};

// A refusal is not a lack of memory: only an announce that does not fit says "4552".
TEST_F(QuorvelEmu, RefusedAnnounceGivesTransferFailed) {
    start();
    SocketDeviceLink socketLink(socketPath(), kSilenceBound);
    ShortAnnounceLink link(socketLink);
    const std::vector<std::uint8_t> image = test::workedExampleImage();
    EXPECT_EQ(UploadSequence::run(test::asTimetableImage(image), image.size(), kWindow, link),
              (UploadOutcome{Kind::TransferFailed, link_status::kRefusedByApplet, "4e47 bad announce"}));
    EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(QuorvelEmu, ClientsBeyondTheBoundAreRefused) {
    start();
    std::vector<system::UniqueFd> clients;
    for (std::size_t i = 0; i < 32; ++i) {
        clients.push_back(connectRaw());
        ASSERT_EQ(firstFrameType(clients.back().get()), std::optional(lp::MessageType::Welcome));
    }
    // Refused as soon as it is accepted, before it could say hello.
    const system::UniqueFd refused = test::connectRaw(socketPath());
    ASSERT_TRUE(refused);
    EXPECT_EQ(firstFrameType(refused.get()), std::optional(lp::MessageType::Refusal));
    EXPECT_TRUE(test::closedByServer(refused.get()));
    // The link keeps the server's reason, which is a reason to wait, not to start a server.
    SocketDeviceLink full(socketPath(), kSilenceBound);
    EXPECT_EQ(full.ConnectServer(), 0);
    EXPECT_EQ(full.problem(),
              (LinkProblem{.code = LinkProblem::Code::ServerFull, .text = "too many clients"}));

    // A slot that frees up is given out again once the server has seen the client go.
    clients.pop_back();
    bool admitted = false;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !admitted && std::chrono::steady_clock::now() < giveUp;) {
        SocketDeviceLink probe(socketPath(), kSilenceBound);
        admitted = probe.ConnectServer() == 1;
    }
    EXPECT_TRUE(admitted);
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
}

// Job texts come from clients: the log shows them escaped, as the command line shows outside text, and cut
// to a line's length.
TEST_F(QuorvelEmu, LogsJobTextsEscapedAndCut) {
    const EmulatorProcess& emulator = start();
    SocketDeviceLink link(socketPath(), kSilenceBound);
    ASSERT_EQ(link.ConnectServer(), 1);
    const std::string title = "\x1b]0;owned\x07\x80" + std::string(250, 'x');
    link.SetJob(1, "\x1b[2J", title.c_str(), -1);
    link.DisConnectServer();
    std::string line;
    ASSERT_TRUE(test::eventually(
        [&] {
            const std::string output = emulator.output();
            const auto at = output.find("job from client");
            line = at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
            return !line.empty();
        },
        kSilenceBound))
        << emulator.output();
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_EQ(line.find("\xc2\x80"), std::string::npos) << line;
    EXPECT_NE(line.find("\\x1b]0;owned\\x07"), std::string::npos) << line;
    EXPECT_NE(line.find("x…"), std::string::npos) << line;
    EXPECT_LT(line.size(), 250U) << line;
}

// A log reader that stops reading (quorvel-emu | sleep 1000) holds nothing up: the server goes on serving
// and SIGTERM still stops it.
TEST_F(QuorvelEmu, ReaderThatStopsReadingTheLogHoldsNothingUp) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const system::UniqueFd unread(ends[0]);
    EmulatorProcess emulator({"--socket", socketPath(), "--data-dir", dataDir().string()}, socketPath(),
                             ends[1]);
    ::close(ends[1]);
    ASSERT_TRUE(emulator.started());
    // Far more log than a pipe holds: every connection and job is logged.
    const std::string title(200, 'x');
    for (int i = 0; i < 1000; ++i) {
        SocketDeviceLink link(socketPath(), kSilenceBound);
        ASSERT_EQ(link.ConnectServer(), 1) << "connection " << i;
        link.SetJob(1, title.c_str(), title.c_str(), -1);
        link.DisConnectServer();
    }
    EXPECT_EQ(upload(test::workedExampleImage()), outcome(Kind::Completed));
    EXPECT_EQ(readFile(stored()), test::workedExampleImage());
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(emulator.stop(), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, EmulatorProcess::kStopTimeout);
}

}  // namespace
}  // namespace tavenmori
