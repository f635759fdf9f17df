// SocketDeviceLink against a scripted server that runs in this process on a temporary socket.
#include "upload/socket_device_link.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "system/file_descriptor.h"
#include "system/unix_socket.h"
#include "testing/temporary_directory.h"
#include "upload/applet_protocol.h"
#include "upload/link_protocol.h"
#include "upload/upload_sequence.h"

namespace tavenmori {
namespace {

namespace lp = link_protocol;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr auto kShortBound = 300ms;
// The client numbers the exchanges of a connection from 1.
constexpr std::uint32_t kFirstExchange = 1;
constexpr int kScriptTimeoutMs = 20000;

// The server's side of one connection, read and written frame by frame.
class Connection {
  public:
    explicit Connection(int fd) : fd_(fd) {}

    // The next frame from the client; nothing when it closed or stayed silent too long.
    std::optional<lp::Frame> read() {
        for (;;) {
            auto next = parser_.next();
            if (!next) {
                return std::nullopt;
            }
            if (next.value()) {
                return std::move(*next.value());
            }
            pollfd entry{fd_, POLLIN, 0};
            std::uint8_t buffer[4096];
            if (::poll(&entry, 1, kScriptTimeoutMs) <= 0) {
                return std::nullopt;
            }
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                return std::nullopt;
            }
            parser_.feed(std::span(buffer, static_cast<std::size_t>(n)));
        }
    }

    // False once the client has gone.
    bool send(const Bytes& bytes) { return system::writeAll(fd_, bytes); }

    // Hello answered with Welcome, the state query with "free".
    bool greet() {
        const auto hello = read();
        if (!hello || hello->type != lp::MessageType::Hello) {
            return false;
        }
        send(lp::encode(lp::Welcome{}));
        const auto query = read();
        if (!query || query->type != lp::MessageType::QueryState) {
            return false;
        }
        send(lp::encodeState({0}));
        return true;
    }

    // Ends the connection from the server's side.
    void close() {
        ::shutdown(fd_, SHUT_RDWR);
        closed_ = true;
    }

    void waitForClose() {
        while (!closed_ && read()) {
        }
    }

  private:
    int fd_;
    lp::FrameParser parser_;
    bool closed_ = false;
};

// Accepts one connection and plays `script` on it, then waits for the client to close.
class ScriptedServer {
  public:
    using Script = std::function<void(Connection&)>;

    ScriptedServer(const std::string& path, Script script)
        : listenFd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const auto address = system::unixSocketAddress(path);
        EXPECT_TRUE(address) << path;
        if (address) {
            EXPECT_EQ(::bind(listenFd_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)),
                      0);
        }
        EXPECT_EQ(::listen(listenFd_.get(), 4), 0);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd entry{listenFd_.get(), POLLIN, 0};
            if (::poll(&entry, 1, kScriptTimeoutMs) <= 0) {
                return;
            }
            const system::UniqueFd fd(::accept(listenFd_.get(), nullptr, nullptr));
            Connection connection(fd.get());
            script(connection);
            connection.waitForClose();
        });
    }
    ~ScriptedServer() { thread_.join(); }

  private:
    system::UniqueFd listenFd_;
    std::thread thread_;
};

constexpr uid_t kNobody = 65534;

// A server that runs as the user nobody: the socket is bound at `path` here, and a child process that has
// become nobody listens on it, so that the peer credentials a client sees are nobody's. Like a fake
// server, it answers the first bytes it is sent with Welcome.
class ServerOfAnotherUser {
  public:
    explicit ServerOfAnotherUser(const std::string& path) {
        const system::UniqueFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = system::unixSocketAddress(path);
        int ready[2];
        if (!address ||
            ::bind(listenFd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
            ::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        const Bytes welcome = lp::encode(lp::Welcome{});
        child_ = ::fork();
        if (child_ == 0) {
            // Only system calls from here on: another thread may have held a lock at the fork.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0 || ::listen(listenFd.get(), 1) != 0 ||
                ::write(ready[1], "+", 1) != 1) {
                ::_exit(2);
            }
            pollfd entry{listenFd.get(), POLLIN, 0};
            const int connection =
                ::poll(&entry, 1, kScriptTimeoutMs) == 1 ? ::accept(listenFd.get(), nullptr, nullptr) : -1;
            bool spokenTo = false;
            std::uint8_t buffer[256];
            entry = {connection, POLLIN, 0};
            while (connection >= 0 && ::poll(&entry, 1, kScriptTimeoutMs) == 1 &&
                   ::recv(connection, buffer, sizeof(buffer), 0) > 0) {
                if (!spokenTo) {
                    ::send(connection, welcome.data(), welcome.size(), MSG_NOSIGNAL);
                }
                spokenTo = true;
            }
            ::_exit(connection < 0 ? 3 : spokenTo ? 1 : 0);
        }
        ::close(ready[1]);
        pollfd entry{ready[0], POLLIN, 0};
        char byte = 0;
        listening_ =
            child_ > 0 && ::poll(&entry, 1, kScriptTimeoutMs) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ServerOfAnotherUser() { exitCode(); }

    bool listening() const { return listening_; }

    // 0 when a client connected and said nothing, 1 when it was spoken to, other values when the server
    // could not do its part.
    int exitCode() {
        if (child_ > 0 && !exitCode_) {
            int status = 0;
            exitCode_ =
                ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exitCode_.value_or(-1);
    }

  private:
    pid_t child_ = -1;
    bool listening_ = false;
    std::optional<int> exitCode_;
};

// What a script saw, handed from the server's thread to the test.
struct Seen {
    std::mutex mutex;
    std::vector<lp::MessageType> before;
    std::optional<lp::SetJob> job;
    std::optional<lp::Exchange> exchange;
};

// Reads up to and including the exchange, keeping what came before it.
bool readExchange(Connection& connection, Seen& seen) {
    while (auto frame = connection.read()) {
        std::lock_guard lock(seen.mutex);
        if (frame->type == lp::MessageType::Exchange) {
            seen.exchange = lp::decodeExchange(frame->payload).value();
            return true;
        }
        seen.before.push_back(frame->type);
        if (frame->type == lp::MessageType::SetJob) {
            seen.job = lp::decodeSetJob(frame->payload).value();
        }
    }
    return false;
}

class SocketDeviceLinkTest : public ::testing::Test {
  protected:
    std::string socketPath() const { return (directory_.path() / "link.sock").string(); }

    // A server that greets, reads the exchange into `seen` and then says nothing.
    ScriptedServer silentServer(Seen& seen) const {
        return ScriptedServer(socketPath(), [&seen](Connection& connection) {
            if (connection.greet()) {
                readExchange(connection, seen);
            }
        });
    }

    // Connects, takes the link and starts the announce of 125 bytes, as the upload sequence does.
    static void startAnnounce(SocketDeviceLink& link) {
        ASSERT_EQ(link.ConnectServer(), 1);
        ASSERT_EQ(link.GetCommunicationState(), 0);
        link.SetJob(42, "\x8e\x9e\x8d\x8f", "Quorvel TimeTable data taransmitter", -1);
        link.SetCommunicationState(-1);
        link.InitializeServer();
        link.BeginCommToApplet(applet::kId);
        link.Send_1byteHexNumData(5, 1);
        link.PackData();
        link.Send_2byteHexNumData(5, 125);
        link.PackData();
        link.SetReceiveMode(2, "");
        link.StartCommunication();
    }

    // Connects, takes the link and starts a data exchange of the command byte and `imageBytes` bytes.
    static void startData(SocketDeviceLink& link, std::size_t imageBytes) {
        ASSERT_EQ(link.ConnectServer(), 1);
        ASSERT_EQ(link.GetCommunicationState(), 0);
        link.BeginCommToApplet(applet::kId);
        link.Send_1byteHexNumData(5, 2);
        link.PackData();
        for (std::size_t i = 0; i < imageBytes; ++i) {
            link.Send_1byteHexNumData(5, static_cast<std::uint8_t>(i));
        }
        link.PackData();
        link.StartCommunication();
    }

    // Calls GetServerStatus until the exchange ends, as the upload sequence does.
    static std::int32_t waitForEnd(SocketDeviceLink& link, std::size_t* calls = nullptr) {
        std::size_t count = 1;
        std::int32_t status = link.GetServerStatus();
        for (const auto giveUp = std::chrono::steady_clock::now() + 60s;
             status == link_status::kRunning && std::chrono::steady_clock::now() < giveUp; ++count) {
            status = link.GetServerStatus();
        }
        if (calls != nullptr) {
            *calls = count;
        }
        return status;
    }

    static std::string reply(SocketDeviceLink& link) {
        char buffer[kReplyBufferBytes];
        std::memset(buffer, 'x', sizeof(buffer));
        link.Get_SWData(buffer);
        return {buffer, sizeof(buffer)};
    }

    test::TemporaryDirectory directory_;
};

TEST_F(SocketDeviceLinkTest, CompletedExchangeCarriesThePacketsAndKeepsTheReply) {
    Seen seen;
    ScriptedServer server(socketPath(), [&](Connection& connection) {
        if (connection.greet() && readExchange(connection, seen)) {
            connection.send(
                lp::encode(lp::ExchangeResult{kFirstExchange, lp::ExchangeOutcome::Completed, "4f4b"}));
        }
    });
    SocketDeviceLink link(socketPath(), kShortBound);
    startAnnounce(link);

    EXPECT_EQ(waitForEnd(link), link_status::kCompleted);
    EXPECT_EQ(link.GetServerStatus(), link_status::kCompleted);
    link.EndCommToApplet();
    EXPECT_EQ(reply(link), "4f4b" + std::string(kReplyBufferBytes - 4, '\0'));

    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.before,
              (std::vector{lp::MessageType::SetJob, lp::MessageType::SetState, lp::MessageType::Initialize}));
    ASSERT_TRUE(seen.job);
    EXPECT_EQ(*seen.job, (lp::SetJob{42, -1, "\x8e\x9e\x8d\x8f", "Quorvel TimeTable data taransmitter"}));
    ASSERT_TRUE(seen.exchange);
    const std::vector<Bytes> packets = {{1}, {0x7d, 0x00}};
    EXPECT_EQ(*seen.exchange, (lp::Exchange{kFirstExchange, applet::kId, packets, lp::packetsCrc(packets)}));
}

TEST_F(SocketDeviceLinkTest, RefusalEndsTheExchangeWithTheReplyCutTo255Bytes) {
    const std::string why = "4552 " + std::string(250, 'w');
    Seen seen;
    ScriptedServer server(socketPath(), [&](Connection& connection) {
        if (connection.greet() && readExchange(connection, seen)) {
            connection.send(
                lp::encode(lp::ExchangeResult{kFirstExchange, lp::ExchangeOutcome::Refused, why}));
        }
    });
    SocketDeviceLink link(socketPath(), kShortBound);
    startAnnounce(link);

    EXPECT_EQ(waitForEnd(link), link_status::kRefusedByApplet);
    EXPECT_EQ(reply(link), why + '\0');
}

TEST_F(SocketDeviceLinkTest, SilentServerEndsWithNoAnswerAfterTheBoundWithoutSpinning) {
    Seen seen;
    const ScriptedServer server = silentServer(seen);
    SocketDeviceLink link(socketPath(), kShortBound);
    startAnnounce(link);

    const auto start = std::chrono::steady_clock::now();
    std::size_t calls = 0;
    EXPECT_EQ(waitForEnd(link, &calls), link_status::kNoAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kShortBound);
    // Each call waits in poll(); a loop that spun would make millions of calls in the bound.
    EXPECT_LT(calls, 1000U);
    EXPECT_EQ(link.GetServerStatus(), link_status::kNoAnswer);
    EXPECT_EQ(link.problem(), (LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = kShortBound}));
    EXPECT_EQ(reply(link), std::string(kReplyBufferBytes, '\0'));
}

// A program that looks at the link late (a busy machine) finds the whole exchange's bound passed as well:
// the silence still ran out first, and is what it is told.
TEST_F(SocketDeviceLinkTest, SilenceLookedAtLateIsStillToldAsSilence) {
    Seen seen;
    const ScriptedServer server = silentServer(seen);
    SocketDeviceLink link(socketPath(), kShortBound);
    startAnnounce(link);

    std::this_thread::sleep_for(2 * kShortBound);
    EXPECT_EQ(link.GetServerStatus(), link_status::kNoAnswer);
    EXPECT_EQ(link.problem(), (LinkProblem{.code = LinkProblem::Code::SilenceBound, .bound = kShortBound}));
}

TEST_F(SocketDeviceLinkTest, ProgressKeepsASlowExchangeAlivePastTheBound) {
    constexpr auto kProgressBound = 800ms;
    // 126 bytes take 1.05 s at 1200 baud, so the exchange may run that long past the silence bound.
    constexpr std::size_t kImageBytes = 125;
    Seen seen;
    ScriptedServer server(socketPath(), [&](Connection& connection) {
        if (connection.greet() && readExchange(connection, seen)) {
            // Five quarters of the bound in all, a frame every quarter.
            for (std::uint32_t received = 0; received < 4; ++received) {
                std::this_thread::sleep_for(kProgressBound / 4);
                connection.send(lp::encode(lp::Progress{kFirstExchange, received, 4}));
            }
            std::this_thread::sleep_for(kProgressBound / 4);
            connection.send(
                lp::encode(lp::ExchangeResult{kFirstExchange, lp::ExchangeOutcome::Completed, "4f4b"}));
        }
    });
    SocketDeviceLink link(socketPath(), kProgressBound);
    startData(link, kImageBytes);
    EXPECT_EQ(waitForEnd(link), link_status::kCompleted);
}

// The link tells the running exchange's progress as the server's last Progress has it, never beyond the
// exchange's own bytes, and nothing before the first Progress or once the exchange is over.
TEST_F(SocketDeviceLinkTest, TellsTheProgressOfTheRunningExchange) {
    constexpr std::size_t kImageBytes = 125;
    constexpr std::size_t kExchangeBytes = kImageBytes + 1;
    std::promise<void> firstSeen;
    Seen seen;
    ScriptedServer server(socketPath(), [&](Connection& connection) {
        if (connection.greet() && readExchange(connection, seen) &&
            connection.send(lp::encode(lp::Progress{kFirstExchange, 60, kExchangeBytes})) &&
            firstSeen.get_future().wait_for(20s) == std::future_status::ready) {
            connection.send(
                lp::encode(lp::Progress{kFirstExchange, 4000, 9999}) +
                lp::encode(lp::ExchangeResult{kFirstExchange, lp::ExchangeOutcome::Completed, "4f4b"}));
        }
    });
    SocketDeviceLink link(socketPath(), 30s);
    startData(link, kImageBytes);
    EXPECT_EQ(link.exchangeProgress(), std::nullopt);
    // Waits, at most a while, until the link tells `expected` or the exchange ends.
    const auto statusOnceTold = [&link](const std::optional<ExchangeProgress>& expected) {
        std::int32_t status = link_status::kRunning;
        for (const auto giveUp = std::chrono::steady_clock::now() + 20s;
             status == link_status::kRunning && link.exchangeProgress() != expected &&
             std::chrono::steady_clock::now() < giveUp;) {
            status = link.GetServerStatus();
        }
        return status;
    };
    EXPECT_EQ(statusOnceTold(ExchangeProgress{60, kExchangeBytes}), link_status::kRunning);
    EXPECT_EQ(link.exchangeProgress(), (ExchangeProgress{60, kExchangeBytes}));
    firstSeen.set_value();
    EXPECT_EQ(waitForEnd(link), link_status::kCompleted);
    EXPECT_EQ(link.exchangeProgress(), (ExchangeProgress{kExchangeBytes, kExchangeBytes}));
    link.EndCommToApplet();
    EXPECT_EQ(link.exchangeProgress(), std::nullopt);
}

// A server that keeps sending Progress keeps the client waiting only while the count goes up, and never
// longer than the silence bound plus the time the exchange's bytes take at 1200 baud.
TEST_F(SocketDeviceLinkTest, ProgressThatNeverEndsEndsWithNoAnswer) {
    // The announce's 3 bytes take 25 ms at 1200 baud; the bound that ran out is the one the link tells.
    const LinkProblem silence{.code = LinkProblem::Code::SilenceBound, .bound = kShortBound};
    const LinkProblem wholeExchange{.code = LinkProblem::Code::ExchangeBound, .bound = kShortBound + 25ms};
    const std::vector<std::tuple<const char*, std::function<lp::Progress(std::uint32_t)>, LinkProblem>>
        servers = {
            {"standing still",
             [](std::uint32_t) {
                 return lp::Progress{kFirstExchange, 1, 3};
             },
             silence},
            {"going up without end",
             [](std::uint32_t frame) {
                 return lp::Progress{kFirstExchange, frame, frame + 3};
             },
             wholeExchange},
        };
    for (const auto& [name, progress, problem] : servers) {
        test::TemporaryDirectory directory;
        const std::string path = (directory.path() / "link.sock").string();
        Seen seen;
        ScriptedServer server(path, [&](Connection& connection) {
            if (!connection.greet() || !readExchange(connection, seen)) {
                return;
            }
            // Far longer than the bound: a client still waiting at the end sees the connection close.
            for (std::uint32_t frame = 0; frame < 200 && connection.send(lp::encode(progress(frame)));
                 ++frame) {
                std::this_thread::sleep_for(kShortBound / 6);
            }
            connection.close();
        });
        SocketDeviceLink link(path, kShortBound);
        startAnnounce(link);
        EXPECT_EQ(waitForEnd(link), link_status::kNoAnswer) << name;
        EXPECT_EQ(link.GetServerStatus(), link_status::kNoAnswer) << name;
        EXPECT_EQ(link.problem(), problem) << name;
    }
}

TEST_F(SocketDeviceLinkTest, ServerThatClosesMidExchangeEndsWithConnectionLost) {
    Seen seen;
    ScriptedServer server(socketPath(), [&](Connection& connection) {
        if (connection.greet()) {
            readExchange(connection, seen);
        }
        connection.send(lp::encode(lp::Progress{kFirstExchange, 1, 3}));
        connection.close();
    });
    // A long bound shows that the end is seen when it happens.
    SocketDeviceLink link(socketPath(), 30s);
    startAnnounce(link);
    EXPECT_EQ(waitForEnd(link), link_status::kConnectionLost);
}

TEST_F(SocketDeviceLinkTest, FramesOutsideTheProtocolEndWithProtocolError) {
    const std::vector<std::pair<const char*, Bytes>> answers = {
        {"garbage", {0xde, 0xad, 0xbe, 0xef, 0x7e, 0x00}},
        {"oversized frame", {0x00, 0x00, 0x10, 0x00, 0x84}},
        {"malformed result", lp::encodeFrame(lp::MessageType::Result, Bytes{0x00, 0x09, 'x'})},
        {"a frame out of turn", lp::encode(lp::Welcome{})},
    };
    for (const auto& [name, answer] : answers) {
        test::TemporaryDirectory directory;
        const std::string path = (directory.path() / "link.sock").string();
        Seen seen;
        ScriptedServer server(path, [&](Connection& connection) {
            if (connection.greet() && readExchange(connection, seen)) {
                connection.send(answer);
            }
        });
        SocketDeviceLink link(path, 30s);
        startAnnounce(link);
        EXPECT_EQ(waitForEnd(link), link_status::kProtocolError) << name;
    }
}

// Each exchange takes exactly one Result, the one numbered as the exchange; a stale, extra or early
// answer is outside the protocol, and never stands for the data exchange's.
TEST_F(SocketDeviceLinkTest, AnswerNotNumberedForTheRunningExchangeEndsWithProtocolError) {
    constexpr std::uint32_t kAnnounce = kFirstExchange;
    constexpr std::uint32_t kData = kFirstExchange + 1;
    const auto ok = [](std::uint32_t exchange) {
        return lp::encode(lp::ExchangeResult{exchange, lp::ExchangeOutcome::Completed, "4f4b"});
    };
    struct Case {
        const char* name;
        Bytes toAnnounce;
        Bytes toData;
    };
    const Case cases[] = {
        {"a second Result for the announce", ok(kAnnounce) + ok(kAnnounce), ok(kData)},
        {"the data exchange's Result before it was sent", ok(kAnnounce) + ok(kData), ok(kData)},
        {"a Result numbered as another exchange", ok(kAnnounce), ok(kData + 1)},
        {"Progress numbered as another exchange", ok(kAnnounce),
         lp::encode(lp::Progress{kAnnounce, 1, 3}) + ok(kData)},
    };
    for (const Case& c : cases) {
        test::TemporaryDirectory directory;
        const std::string path = (directory.path() / "link.sock").string();
        Seen seen;
        ScriptedServer server(path, [&](Connection& connection) {
            if (connection.greet() && readExchange(connection, seen) && connection.send(c.toAnnounce) &&
                readExchange(connection, seen)) {
                connection.send(c.toData);
            }
        });
        SocketDeviceLink link(path, kShortBound);
        TimetableImage image;
        image.length = 3;
        EXPECT_EQ(UploadSequence::run(image, image.length, 42, link),
                  (UploadOutcome{.kind = UploadOutcome::Kind::TransferFailed,
                                 .status = link_status::kProtocolError,
                                 .problem = LinkProblem{.code = LinkProblem::Code::ServerViolation}}))
            << c.name;
    }
}

TEST_F(SocketDeviceLinkTest, ExchangeBeyondTheBoundsIsNotSent) {
    Seen seen;
    const ScriptedServer server = silentServer(seen);
    SocketDeviceLink link(socketPath(), 30s);
    ASSERT_EQ(link.ConnectServer(), 1);
    ASSERT_EQ(link.GetCommunicationState(), 0);
    link.BeginCommToApplet(applet::kId);
    for (std::size_t i = 0; i < lp::kMaxExchangeBytes + 1; ++i) {
        link.Send_1byteHexNumData(5, 0xaa);
    }
    link.PackData();
    link.StartCommunication();
    EXPECT_EQ(waitForEnd(link), link_status::kProtocolError);
    // Our own exchange was too large: not the server's fault.
    EXPECT_EQ(link.problem(), LinkProblem{.code = LinkProblem::Code::ExchangeTooLarge});
    link.DisConnectServer();

    std::lock_guard lock(seen.mutex);
    EXPECT_FALSE(seen.exchange);
}

// ConnectServer keeps why it failed, for the message to tell and advise on.
TEST_F(SocketDeviceLinkTest, ConnectServerFailsWhenNobodyListensOrTheHelloIsRefusedAndKeepsWhy) {
    using Code = LinkProblem::Code;
    SocketDeviceLink nobody(socketPath(), 30s);
    EXPECT_EQ(nobody.ConnectServer(), 0);
    EXPECT_EQ(nobody.problem(), (LinkProblem{.code = Code::CannotConnect, .error = ENOENT}));

    Bytes oversized = {0xff, 0xff, 0xff, 0x00, static_cast<std::uint8_t>(lp::MessageType::Welcome)};
    const struct {
        const char* name;
        Bytes answer;
        LinkProblem problem;
    } cases[] = {
        {"too many clients",
         lp::encode(lp::Refusal{"too many clients"}),
         {.code = Code::ServerFull, .text = "too many clients"}},
        {"refused version",
         lp::encode(lp::Refusal{"protocol version 2 not supported; this server speaks 3"}),
         {.code = Code::VersionRefused, .text = "protocol version 2 not supported; this server speaks 3"}},
        {"other refusal",
         lp::encode(lp::Refusal{"maintenance"}),
         {.code = Code::Refused, .text = "maintenance"}},
        {"another version",
         lp::encode(lp::Welcome{lp::kVersion + 1}),
         {.code = Code::VersionMismatch, .ourVersion = lp::kVersion, .theirVersion = lp::kVersion + 1}},
        {"oversized frame", oversized, {.code = Code::ServerViolation}},
        {"silence", {}, {.code = Code::SilenceBound, .bound = kShortBound}},
    };
    for (const auto& c : cases) {
        test::TemporaryDirectory directory;
        const std::string path = (directory.path() / "link.sock").string();
        ScriptedServer server(path, [&](Connection& connection) {
            if (connection.read()) {
                connection.send(c.answer);
            }
        });
        SocketDeviceLink link(path, kShortBound);
        EXPECT_EQ(link.ConnectServer(), 0) << c.name;
        EXPECT_EQ(link.problem(), c.problem) << c.name;
    }
}

TEST_F(SocketDeviceLinkTest, ServerOfAnotherUserIsNotSpokenTo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run a server as another user";
    }
    ServerOfAnotherUser server(socketPath());
    ASSERT_TRUE(server.listening());
    SocketDeviceLink link(socketPath(), kShortBound);
    TimetableImage image;
    image.length = 3;

    EXPECT_EQ(
        UploadSequence::run(image, image.length, 42, link),
        (UploadOutcome{.kind = UploadOutcome::Kind::ConnectFailed,
                       .problem = LinkProblem{.code = LinkProblem::Code::PeerAnotherUser, .user = 65534}}));
    link.DisConnectServer();
    EXPECT_EQ(server.exitCode(), 0) << "the client spoke to the server";
}

// A socket in a directory that another user owns or may write to may have been put there by that user.
TEST_F(SocketDeviceLinkTest, SocketInADirectoryOthersControlIsNotSpokenTo) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        LinkProblem problem;
    };
    const LinkProblem othersMayWrite{.code = LinkProblem::Code::DirectoryWritableByOthers};
    std::vector<Case> cases = {
        {"group may write", 0770, ::geteuid(), othersMayWrite},
        {"others may write", 0703, ::geteuid(), othersMayWrite},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's", 0700, kNobody,
                         LinkProblem{.code = LinkProblem::Code::DirectoryAnotherOwner, .user = kNobody}});
    }
    for (const Case& c : cases) {
        test::TemporaryDirectory directory;
        const auto socketDirectory = directory.path() / "run";
        ASSERT_EQ(::mkdir(socketDirectory.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(socketDirectory.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(socketDirectory.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        const std::string path = (socketDirectory / "link.sock").string();
        std::atomic<bool> greeted = false;
        {
            ScriptedServer server(path, [&](Connection& connection) { greeted = connection.greet(); });
            SocketDeviceLink link(path, kShortBound);
            EXPECT_EQ(link.ConnectServer(), 0) << c.name;
            EXPECT_EQ(link.problem(), c.problem) << c.name;
        }
        EXPECT_FALSE(greeted) << c.name;
    }
}

TEST_F(SocketDeviceLinkTest, CallsOnAClosedOrMissingConnectionEndQuietly) {
    SocketDeviceLink never(socketPath(), kShortBound);
    never.StartCommunication();
    EXPECT_EQ(never.GetServerStatus(), link_status::kNotConnected);

    ScriptedServer server(socketPath(), [&](Connection& connection) {
        connection.greet();
        connection.close();
    });
    SocketDeviceLink link(socketPath(), kShortBound);
    ASSERT_EQ(link.ConnectServer(), 1);
    ASSERT_EQ(link.GetCommunicationState(), 0);
    // The server has closed the connection: writing to it must not raise SIGPIPE.
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 3; ++i) {
        link.SetJob(1, "", "", -1);
        link.SetCommunicationState(-1);
        link.InitializeServer();
    }
    link.BeginCommToApplet(applet::kId);
    link.Send_1byteHexNumData(5, 2);
    link.PackData();
    link.StartCommunication();
    EXPECT_EQ(waitForEnd(link), link_status::kConnectionLost);
    EXPECT_EQ(reply(link), std::string(kReplyBufferBytes, '\0'));
    link.DisConnectServer();
}

}  // namespace
}  // namespace tavenmori
