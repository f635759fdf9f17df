#pragma once

// Starts the link server quorvel-emu as a child process for a test and stops it again, so that tests
// can talk to the real server on a socket and data directory of their own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/unix_socket.h"
#include "testing/temporary_directory.h"

extern char** environ;

namespace tavenmori::test {

inline const char* const kEmulatorProgram = TAVENMORI_BINARY_DIR "/emulator/quorvel-emu";

// Whether something accepts connections on the Unix socket at `path`.
inline bool socketAccepts(const std::string& path) {
    return system::connectUnixSocket(path).valid();
}

// quorvel-emu running with `arguments` (which name the socket and data directory, e.g. "--socket",
// socketPath, "--data-dir", dir), its output going to `logPath`. The constructor waits until the server
// accepts connections on `socketPath` (or has exited); the destructor stops it and reaps it.
class EmulatorProcess {
  public:
    static constexpr std::chrono::seconds kStartTimeout{30};
    static constexpr std::chrono::seconds kStopTimeout{10};

    EmulatorProcess(const std::vector<std::string>& arguments, std::string socketPath,
                    std::filesystem::path logPath)
        : EmulatorProcess(arguments, std::move(socketPath), std::move(logPath), -1) {}
    // The same with its output going to `outputFd` (such as a pipe the test does not read) instead.
    EmulatorProcess(const std::vector<std::string>& arguments, std::string socketPath, int outputFd)
        : EmulatorProcess(arguments, std::move(socketPath), {}, outputFd) {}
    ~EmulatorProcess() { stop(); }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  private:
    EmulatorProcess(const std::vector<std::string>& arguments, std::string socketPath,
                    std::filesystem::path logPath, int outputFd)
        : socketPath_(std::move(socketPath)), logPath_(std::move(logPath)) {
        pid_ = spawn(arguments, logPath_, outputFd);
        if (pid_ <= 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (socketAccepts(socketPath_)) {
                started_ = true;
                return;
            }
            if (reap(WNOHANG)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  public:
    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    const std::string& socketPath() const { return socketPath_; }

    // What the server has printed so far.
    std::string output() const {
        std::ifstream log(logPath_);
        std::ostringstream text;
        text << log.rdbuf();
        return text.str();
    }

    // Sends SIGTERM and waits (SIGKILL after kStopTimeout); the exit status as waitpid gives it.
    std::optional<int> stop() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
            while (!reap(WNOHANG) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!status_) {
                ::kill(pid_, SIGKILL);
                reap(0);
            }
        }
        return status_;
    }

    // quorvel-emu started with `arguments`, without waiting for it to listen: for starting several at once.
    static std::unique_ptr<EmulatorProcess> launch(const std::vector<std::string>& arguments,
                                                   std::filesystem::path logPath) {
        return std::unique_ptr<EmulatorProcess>(new EmulatorProcess(arguments, std::move(logPath)));
    }

    // Whether it has ended, without waiting.
    bool ended() { return reap(WNOHANG); }

    // Its exit code once it has exited by itself, waiting at most `timeout`; nothing when it is still
    // running then or was ended by a signal.
    std::optional<int> exitCode(std::chrono::steady_clock::duration timeout = kStartTimeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!reap(WNOHANG) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!status_ || !WIFEXITED(*status_)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status_);
    }

    // Runs quorvel-emu with `arguments` to its end; its exit code, or nothing when it did not exit by
    // itself within kStartTimeout.
    static std::optional<int> runToExit(const std::vector<std::string>& arguments,
                                        const std::filesystem::path& logPath) {
        return EmulatorProcess(arguments, logPath).exitCode();
    }

  private:
    EmulatorProcess(const std::vector<std::string>& arguments, std::filesystem::path logPath)
        : logPath_(std::move(logPath)) {
        pid_ = spawn(arguments, logPath_, -1);
    }

    static pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& logPath,
                       int outputFd) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kEmulatorProgram));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        }
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        if (posix_spawn(&pid, kEmulatorProgram, &actions, nullptr, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    bool reap(int options) {
        if (status_) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, options) == pid_) {
            status_ = status;
            return true;
        }
        return false;
    }

    std::string socketPath_;
    std::filesystem::path logPath_;
    pid_t pid_ = -1;
    bool started_ = false;
    std::optional<int> status_;
};

}  // namespace tavenmori::test
