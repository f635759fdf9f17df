// quorvel-emu killed, frozen, raced and pestered in the middle of uploads: the client never reports a
// false success and never hangs, the stored image survives, and the other clients keep being served.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "conversion/timetable_image.h"
#include "system/file_descriptor.h"
#include "testing/fixtures.h"
#include "testing/generated_images.h"
#include "testing/raw_connection.h"
#include "testing/upload_harness.h"
#include "upload/applet_protocol.h"
#include "upload/link_protocol.h"
#include "upload/socket_device_link.h"

namespace tavenmori {
namespace {

namespace lp = link_protocol;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = UploadOutcome::Kind;
using system::writeAll;
using test::closedByServer;
using test::EmulatorProcess;

constexpr std::chrono::milliseconds kSilenceBound{2000};
// How much later than the silence bound an outcome may come back on a loaded machine.
constexpr auto kReportMargin = 3s;
// For things that take well under a second; only a test that has gone wrong waits this long.
constexpr auto kGenerousWait = 60s;

const UploadOutcome kCompleted{Kind::Completed, 0, {}};

std::vector<std::uint8_t> generatedImage(std::size_t length, std::size_t files, std::uint32_t seed) {
    const auto data = test::timetableFilesOf(length, files, seed);
    if (!data) {
        return {};
    }
    const auto image = TimetableImageBuilder::build(*data);
    if (!image) {
        return {};
    }
    const auto view = image.value().view();
    return {view.begin(), view.end()};
}

// --- Raw connections, for clients that do not follow the protocol ----------------------------------

// Says hello on a connection of its own and asks for the link's state: what the server answers.
std::optional<std::int16_t> stateSeenByBystander(const std::string& path) {
    const system::UniqueFd fd = test::connectRaw(path);
    if (!fd) {
        return std::nullopt;
    }
    std::optional<std::int16_t> state;
    if (writeAll(fd.get(), lp::encode(lp::Hello{})) && writeAll(fd.get(), lp::encodeQueryState())) {
        lp::FrameParser parser;
        std::uint8_t buffer[4096];
        bool welcomed = false;
        while (!state) {
            auto next = parser.next();
            if (!next) {
                break;
            }
            if (!next.value()) {
                const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                parser.feed(std::span(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            const lp::Frame& frame = *next.value();
            if (frame.type == lp::MessageType::Welcome) {
                welcomed = true;
            } else if (frame.type == lp::MessageType::State && welcomed) {
                if (const auto decoded = lp::decodeCommunicationState(frame.payload)) {
                    state = decoded.value().state;
                }
                break;
            } else {
                break;
            }
        }
    }
    return state;
}

// --- The server killed or frozen at each stage of an upload -----------------------------------------

enum class Strike {
    KillOnceLogged,        // SIGKILL as soon as the server's log shows `logged`
    KillWithDataUnread,    // freeze the server, send it the data exchange, SIGKILL it
    FreezeWithDataUnread,  // freeze the server, send it the data exchange, leave it frozen
};

struct StrikeCase {
    const char* name;
    std::vector<std::string> serverOptions;
    Strike strike;
    const char* logged;  // a regular expression
    std::int32_t expectedStatus;
};

const StrikeCase kStrikes[] = {
    {"BeforeTheAnnounceReply",
     {"--stall"},
     Strike::KillOnceLogged,
     "exchange of 3 bytes taken; stalling",
     link_status::kConnectionLost},
    // 9600 baud takes about 21 s for the image; progress is logged every second.
    {"BetweenPackets",
     {"--baud", "9600"},
     Strike::KillOnceLogged,
     "received [1-9][0-9]{0,3}/20001 bytes",
     link_status::kConnectionLost},
    {"BeforeTheDataReply", {}, Strike::KillWithDataUnread, "", link_status::kConnectionLost},
    {"FrozenBeforeTheDataReply", {}, Strike::FreezeWithDataUnread, "", link_status::kNoAnswer},
};

void PrintTo(const StrikeCase& strike, std::ostream* out) {
    *out << strike.name;
}

class ServerStruckMidUpload : public test::EmulatorTest, public ::testing::WithParamInterface<StrikeCase> {};

TEST_P(ServerStruckMidUpload, ClientFailsWithinTheBoundKeepingTheStoredImageForARestartedServer) {
    const StrikeCase& strike = GetParam();
    const std::vector<std::uint8_t> kept = test::twoFileImage();
    const std::vector<std::uint8_t> sent = generatedImage(kImageCapacity, 3, 5);
    const std::vector<std::uint8_t> next = test::workedExampleImage();
    ASSERT_EQ(sent.size(), kImageCapacity);

    start();
    ASSERT_EQ(test::uploadThrough(kept, socketPath(), kSilenceBound).outcome, kCompleted);
    ASSERT_TRUE(test::exitedCleanly(servers_.back()->stop()));

    EmulatorProcess& server = start(strike.serverOptions);
    ASSERT_TRUE(server.started());
    const pid_t pid = server.pid();
    // When the server was struck; written by whichever thread strikes, read once the upload has ended.
    const auto struck = std::make_shared<std::optional<Clock::time_point>>();
    test::HookedLink::Hook hook;
    if (strike.strike != Strike::KillOnceLogged) {
        hook = [pid, how = strike.strike, struck](int exchange, DeviceLink&,
                                                  const std::function<void()>& go) {
            if (exchange != 2) {
                go();
                return;
            }
            // The whole data exchange reaches a server that will never read it, let alone answer.
            const bool frozen = test::freeze(pid);
            *struck = Clock::now();
            go();
            if (frozen && how == Strike::KillWithDataUnread) {
                ::kill(pid, SIGKILL);
            }
        };
    }
    auto result = test::runDetached(
        [sent, path = socketPath(), hook] { return test::uploadThrough(sent, path, kSilenceBound, hook); });
    if (strike.strike == Strike::KillOnceLogged) {
        const std::regex logged(strike.logged);
        ASSERT_TRUE(
            test::eventually([&] { return std::regex_search(server.output(), logged); }, kGenerousWait))
            << server.output();
        *struck = Clock::now();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
    }

    const auto ended = test::waitFor(result, kGenerousWait);
    ::kill(pid, SIGKILL);  // the frozen one
    EXPECT_TRUE(test::killedBySigkill(server.stop())) << server.output();
    ASSERT_TRUE(ended) << "the upload did not end";
    ASSERT_TRUE(struck->has_value());
    EXPECT_EQ(ended->outcome.kind, Kind::TransferFailed);
    EXPECT_EQ(ended->outcome.status, strike.expectedStatus);
    EXPECT_LE(ended->finished - **struck, kSilenceBound + kReportMargin);

    EXPECT_EQ(test::readFile(stored()), kept);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"timetable.bin"});

    start();
    EXPECT_EQ(test::uploadThrough(next, socketPath(), kSilenceBound).outcome, kCompleted);
    EXPECT_EQ(test::readFile(stored()), next);
    EXPECT_EQ(test::readFile(previous()), kept);
}

INSTANTIATE_TEST_SUITE_P(Stages, ServerStruckMidUpload, ::testing::ValuesIn(kStrikes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Clients competing for the link -----------------------------------------------------------------

class CompetingClients : public test::EmulatorTest {};

TEST_F(CompetingClients, OfTwoStartedTogetherExactlyOneUploadsAndTheOtherFindsTheLinkBusy) {
    // Paced so that each upload takes about a second: the two always overlap.
    start({"--baud", "9600"});
    const std::vector<std::vector<std::uint8_t>> images = {generatedImage(1000, 1, 21),
                                                           generatedImage(1030, 2, 22)};
    ASSERT_EQ(images[0].size(), 1000U);
    ASSERT_EQ(images[1].size(), 1030U);

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto together = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(images.size()));
        std::vector<std::future<test::TimedOutcome>> results;
        for (const auto& image : images) {
            results.push_back(test::runDetached([image, together, path = socketPath()] {
                together->arrive_and_wait();
                return test::uploadThrough(image, path, kSilenceBound);
            }));
        }
        std::vector<Kind> kinds;
        std::optional<std::size_t> winner;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const auto ended = test::waitFor(results[i], kGenerousWait);
            ASSERT_TRUE(ended) << "upload " << i << " did not end";
            kinds.push_back(ended->outcome.kind);
            if (ended->outcome.kind == Kind::Completed) {
                winner = i;
            }
        }
        EXPECT_THAT(kinds, ::testing::UnorderedElementsAre(Kind::Completed, Kind::LinkBusy));
        ASSERT_TRUE(winner);
        EXPECT_EQ(test::readFile(stored()), images[*winner]);
    }
}

// --- A holder that leaves its data exchange before the device has taken it ----------------------------

struct LeaveCase {
    const char* name;
    void (*leave)(DeviceLink& link, pid_t server);
};

const LeaveCase kLeaves[] = {
    {"FreesTheLink", [](DeviceLink& link, pid_t) { link.SetCommunicationState(applet::kStateFree); }},
    {"Disconnects", [](DeviceLink& link, pid_t) { link.DisConnectServer(); }},
    // As a cancelled upload does; the server reads both only once the connection is gone, so its answer
    // to the abandoned exchange cannot be delivered.
    {"FreesTheLinkAndDisconnects",
     [](DeviceLink& link, pid_t server) {
         const bool frozen = test::freeze(server);
         link.SetCommunicationState(applet::kStateFree);
         link.DisConnectServer();
         if (frozen) {
             ::kill(server, SIGCONT);
         }
     }},
};

void PrintTo(const LeaveCase& leave, std::ostream* out) {
    *out << leave.name;
}

class HolderLeavesMidExchange : public test::EmulatorTest, public ::testing::WithParamInterface<LeaveCase> {};

// Nothing of the abandoned exchange is stored, not even when the next holder announces an image of the
// same length before the abandoned exchange would have been through.
TEST_P(HolderLeavesMidExchange, StoresNothingOfItAndTheNextHolderUploads) {
    // 301 bytes take 1.25 s at 2400 baud.
    const pid_t server = start({"--baud", "2400"}).pid();
    const std::vector<std::uint8_t> abandoned = generatedImage(300, 1, 31);
    const std::vector<std::uint8_t> next = generatedImage(300, 2, 32);
    ASSERT_EQ(abandoned.size(), 300U);
    ASSERT_NE(abandoned, next);

    std::optional<UploadOutcome> nextOutcome;
    const UploadOutcome left =
        test::uploadThrough(abandoned, socketPath(), kSilenceBound,
                            [&](int exchange, DeviceLink& link, const std::function<void()>& start) {
                                start();
                                if (exchange == 2) {
                                    GetParam().leave(link, server);
                                    nextOutcome =
                                        test::uploadThrough(next, socketPath(), kSilenceBound).outcome;
                                }
                            })
            .outcome;

    EXPECT_EQ(nextOutcome, std::optional(kCompleted));
    EXPECT_EQ(test::readFile(stored()), next);
    EXPECT_EQ(left.kind, Kind::TransferFailed);
    EXPECT_NE(left.status, link_status::kCompleted);
}

INSTANTIATE_TEST_SUITE_P(Ways, HolderLeavesMidExchange, ::testing::ValuesIn(kLeaves),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A holder of the link that goes away ------------------------------------------------------------

struct HolderCase {
    const char* name;
    bool killed;  // with SIGKILL; otherwise it exits by itself
    bool (*endedAsExpected)(std::optional<int> status);
};

const HolderCase kHolders[] = {
    {"ExitsHoldingTheLink", false, test::exitedCleanly},
    {"KilledWithSigkill", true, test::killedBySigkill},
};

void PrintTo(const HolderCase& holder, std::ostream* out) {
    *out << holder.name;
}

class HolderGoesAway : public test::EmulatorTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HolderGoesAway, OthersFindTheLinkBusyUntilThenAndFreeAfter) {
    const HolderCase& holder = GetParam();
    start();
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    system::UniqueFd readyReader(ready[0]), readyWriter(ready[1]), goReader(go[0]), goWriter(go[1]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        goWriter.reset();
        SocketDeviceLink link(socketPath(), kSilenceBound);
        const bool holds = link.ConnectServer() == 1 && link.GetCommunicationState() == 0;
        link.SetCommunicationState(-1);
        const char said = holds ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(readyWriter.get(), &said, 1);
        // Holds the link until the test closes its end of `go` or kills it, then goes without freeing it.
        char nothing = 0;
        [[maybe_unused]] const ssize_t ended = ::read(goReader.get(), &nothing, 1);
        ::_exit(holds ? 0 : 1);
    }
    readyWriter.reset();
    goReader.reset();
    pollfd entry{readyReader.get(), POLLIN, 0};
    char said = 0;
    const bool told =
        ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kGenerousWait).count())) == 1 &&
        ::read(readyReader.get(), &said, 1) == 1;
    const UploadOutcome whileHeld =
        test::uploadThrough(test::workedExampleImage(), socketPath(), kSilenceBound).outcome;

    if (holder.killed) {
        ::kill(child, SIGKILL);
    } else {
        goWriter.reset();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(told);
    EXPECT_EQ(said, 'y');
    EXPECT_EQ(whileHeld.kind, Kind::LinkBusy);
    EXPECT_TRUE(holder.endedAsExpected(status));

    EXPECT_EQ(test::uploadThrough(test::workedExampleImage(), socketPath(), kSilenceBound).outcome,
              kCompleted);
    EXPECT_EQ(test::readFile(stored()), test::workedExampleImage());
}

INSTANTIATE_TEST_SUITE_P(Ends, HolderGoesAway, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bad neighbours of an upload in progress ---------------------------------------------------------

// What a misbehaving client does on a connection of its own; whether the server dealt with it.
using Misbehaviour = bool (*)(const std::string& socketPath);

bool sendsAndIsCutOff(const std::string& path, bool greet, const std::vector<std::uint8_t>& bytes) {
    const system::UniqueFd fd = test::connectRaw(path);
    return fd && (!greet || writeAll(fd.get(), lp::encode(lp::Hello{}))) && writeAll(fd.get(), bytes) &&
           closedByServer(fd.get());
}

// Only the header and part of the payload: the type alone must end the connection.
bool sendsAnUnknownMessageType(const std::string& path) {
    return sendsAndIsCutOff(path, true, {0x03, 0x00, 0x00, 0x00, 0x7e, 0xde, 0xad});
}

bool asksBeforeSayingHello(const std::string& path) {
    return sendsAndIsCutOff(path, false, lp::encodeQueryState());
}

bool sendsAnOversizedLength(const std::string& path) {
    return sendsAndIsCutOff(path, true, {0x01, 0x00, 0x01, 0x00, 0x06});
}

// A whole frame whose exchange payload stops after two bytes.
bool sendsAMalformedExchange(const std::string& path) {
    return sendsAndIsCutOff(
        path, true, lp::encodeFrame(lp::MessageType::Exchange, std::vector<std::uint8_t>{0x05, 0x01}));
}

// Promises a 100-byte exchange, sends 10 bytes of it and goes away.
bool sendsATruncatedFrameAndCloses(const std::string& path) {
    const system::UniqueFd fd = test::connectRaw(path);
    std::vector<std::uint8_t> truncated = {100, 0x00, 0x00, 0x00, 0x06};
    truncated.insert(truncated.end(), 10, 0x5a);
    return fd && writeAll(fd.get(), lp::encode(lp::Hello{})) && writeAll(fd.get(), truncated);
}

struct Neighbour {
    const char* name;
    Misbehaviour misbehave;
    bool needsRoot;
    const char* logged = nullptr;  // what the server says about it, when that is checked
};

const Neighbour kNeighbours[] = {
    {"UnknownMessageType", sendsAnUnknownMessageType, false},
    {"FrameBeforeHello", asksBeforeSayingHello, false},
    {"OversizedLength", sendsAnOversizedLength, false},
    {"MalformedExchange", sendsAMalformedExchange, false},
    {"TruncatedFrameThenClose", sendsATruncatedFrameAndCloses, false},
    {"AnotherUser", test::refusedAsAnotherUser, true, "refused a connection from uid 65534"},
};

void PrintTo(const Neighbour& neighbour, std::ostream* out) {
    *out << neighbour.name;
}

class BadNeighbour : public test::EmulatorTest, public ::testing::WithParamInterface<Neighbour> {};

TEST_P(BadNeighbour, IsDealtWithWhileAnUploadInProgressCompletes) {
    const Neighbour& neighbour = GetParam();
    if (neighbour.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // Paced so that the data exchange takes about 1.5 s, while the neighbour does its worst.
    start({"--baud", "9600"});
    if (neighbour.needsRoot) {
        ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(std::filesystem::path(socketPath()).parent_path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(socketPath().c_str(), 0666), 0);
    }
    const std::vector<std::uint8_t> image = generatedImage(1400, 2, 31);
    ASSERT_EQ(image.size(), 1400U);

    struct Seen {
        bool dealtWith = false;
        std::optional<std::int16_t> bystanderState;
        std::int32_t uploadStatus = -1;
    };
    const auto seen = std::make_shared<Seen>();
    auto hook = [seen, path = socketPath(), misbehave = neighbour.misbehave](
                    int exchange, DeviceLink& link, const std::function<void()>& go) {
        go();
        if (exchange == 2) {
            seen->dealtWith = misbehave(path);
            seen->bystanderState = stateSeenByBystander(path);
            seen->uploadStatus = link.GetServerStatus();
        }
    };
    auto result = test::runDetached(
        [image, path = socketPath(), hook] { return test::uploadThrough(image, path, kSilenceBound, hook); });
    const auto ended = test::waitFor(result, kGenerousWait);
    ASSERT_TRUE(ended) << "the upload did not end";

    EXPECT_TRUE(seen->dealtWith) << servers_.back()->output();
    if (neighbour.logged != nullptr) {
        // The log is written by a thread of its own, a moment after the server acted.
        EXPECT_TRUE(test::eventually(
            [&] { return servers_.back()->output().find(neighbour.logged) != std::string::npos; },
            kGenerousWait))
            << servers_.back()->output();
    }
    EXPECT_EQ(seen->bystanderState, std::optional<std::int16_t>(-1));
    EXPECT_EQ(seen->uploadStatus, link_status::kRunning) << "the neighbour came too late to matter";
    EXPECT_EQ(ended->outcome, kCompleted);
    EXPECT_EQ(test::readFile(stored()), image);
}

INSTANTIATE_TEST_SUITE_P(Misbehaviours, BadNeighbour, ::testing::ValuesIn(kNeighbours),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavenmori
