#pragma once

// Helpers for driving uploads against a real quorvel-emu while things go wrong: uploads that run on a
// thread of their own and are awaited with a bound, a device link that lets a test strike around each
// exchange, and a look at processes from the outside.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/emulator_process.h"
#include "testing/fixtures.h"
#include "testing/forwarding_device_link.h"
#include "upload/socket_device_link.h"
#include "upload/upload_outcome.h"
#include "upload/upload_sequence.h"

namespace tavenmori::test {

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs `work` on a thread of its own. Unlike std::async's, this future does not wait for the work when
// it is destroyed, so a test that gives up waiting fails instead of hanging; `work` must therefore own
// everything it uses.
template <typename Work>
auto runDetached(Work work) -> std::future<std::invoke_result_t<Work>> {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}

// The value of `result` once it is there, or nothing when `timeout` passes first.
template <typename T>
std::optional<T> waitFor(std::future<T>& result, std::chrono::steady_clock::duration timeout) {
    if (result.wait_for(timeout) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// Polls `condition` until it holds or `timeout` passes; whether it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// SIGSTOPs `pid` and waits until it has stopped, so that it reads nothing more.
inline bool freeze(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) {
        return false;
    }
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT) == 0 &&
           info.si_code == CLD_STOPPED;
}

inline bool killedBySigkill(std::optional<int> status) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

inline bool exitedCleanly(std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The resident set of process `pid` (0: this one) in bytes, from /proc; nothing when it cannot be read.
inline std::optional<std::size_t> residentBytes(pid_t pid = 0) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

// A SocketDeviceLink whose StartCommunication goes through a hook, which is told the exchange's number
// in the upload (1 for the first) and the call that starts it; the hook may act before and after.
class HookedLink : public ForwardingDeviceLink {
  public:
    using Hook = std::function<void(int exchange, DeviceLink& link, const std::function<void()>& start)>;

    HookedLink(std::string socketPath, std::chrono::milliseconds silenceBound, Hook hook)
        : ForwardingDeviceLink(socketLink_),
          socketLink_(std::move(socketPath), silenceBound),
          hook_(std::move(hook)) {}

    void StartCommunication() override {
        ++exchanges_;
        if (hook_) {
            hook_(exchanges_, socketLink_, [this] { socketLink_.StartCommunication(); });
        } else {
            socketLink_.StartCommunication();
        }
    }

  private:
    SocketDeviceLink socketLink_;
    Hook hook_;
    int exchanges_ = 0;
};

inline constexpr WindowHandle kTestWindow = 77;

// How an upload ended and when.
struct TimedOutcome {
    UploadOutcome outcome;
    std::chrono::steady_clock::time_point finished;
};

// One whole upload of `bytes` through a HookedLink.
inline TimedOutcome uploadThrough(const std::vector<std::uint8_t>& bytes, const std::string& socketPath,
                                  std::chrono::milliseconds silenceBound, HookedLink::Hook hook = {}) {
    HookedLink link(socketPath, silenceBound, std::move(hook));
    const UploadOutcome outcome =
        UploadSequence::run(asTimetableImage(bytes), bytes.size(), kTestWindow, link);
    return {outcome, std::chrono::steady_clock::now()};
}

// A test with quorvel-emu servers of its own, all on one socket and one data directory, so that a
// server started after another finds what the earlier one stored. They are stopped with the test.
class EmulatorTest : public ::testing::Test {
  protected:
    std::string socketPath() const { return (directory_.path() / "run" / "link.sock").string(); }
    std::filesystem::path dataDir() const { return directory_.path() / "data"; }
    std::filesystem::path stored() const { return dataDir() / "timetable.bin"; }
    std::filesystem::path previous() const { return dataDir() / "timetable.prev.bin"; }

    EmulatorProcess& start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {"--socket", socketPath(), "--data-dir", dataDir().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Each server logs to a file of its own, so that what a test waits for was said by this one.
        const auto log = directory_.path() / ("emu-" + std::to_string(servers_.size() + 1) + ".log");
        servers_.push_back(std::make_unique<EmulatorProcess>(arguments, socketPath(), log));
        EXPECT_TRUE(servers_.back()->started()) << servers_.back()->output();
        return *servers_.back();
    }

    // The names in the data directory.
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory directory_;
    std::vector<std::unique_ptr<EmulatorProcess>> servers_;
};

}  // namespace tavenmori::test
