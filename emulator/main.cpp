// quorvel-emu: the link server with an emulated Quorvel device. See --help and docs/link-protocol.md.
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "link_server.h"
#include "listening_socket.h"
#include "log_lines.h"
#include "server_options.h"
#include "timetable_applet.h"
#include "timetable_store.h"

namespace {

constexpr int kExitBadOptions = 2;
// How long a stopping server waits for its log to be written before it ends without the rest.
constexpr std::chrono::milliseconds kLogDrainWait{1000};

// Removes the socket file only while it is still the one this server bound.
void removeOwnSocket(const std::string& path, const struct stat& bound) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_ino == bound.st_ino && now.st_dev == bound.st_dev) {
        ::unlink(path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavenmori::emu;

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = parseServerOptions(arguments);
    if (!parsed) {
        std::cerr << "quorvel-emu: " << parsed.error().message << "\nTry 'quorvel-emu --help'." << std::endl;
        return kExitBadOptions;
    }
    const ServerOptions& options = parsed.value();
    if (options.help) {
        std::cout << usageText() << std::flush;
        return 0;
    }
    if (options.version) {
        std::cout << "quorvel-emu " << tavenmori::kVersion << std::endl;
        return 0;
    }

    // SIGINT and SIGTERM arrive through a descriptor in the event loop; a vanished client is an error
    // code on send, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("quorvel-emu: signalfd");
        return kExitFailure;
    }

    const auto store = TimetableStore::open(options.dataDir);
    if (!store) {
        std::cerr << "quorvel-emu: " << store.error().reason << std::endl;
        return kExitFailure;
    }
    auto listening = openListeningSocket(options.socketPath);
    if (!listening) {
        std::cerr << "quorvel-emu: " << listening.error().message << std::endl;
        return listening.error().exitCode;
    }
    // Held until the socket file is removed, so that no other server takes the path before then.
    const tavenmori::system::UniqueFd lock = std::move(listening.value().lock);
    struct stat bound {};
    ::lstat(options.socketPath.c_str(), &bound);

    // From here on the server never waits for its output, whoever reads it.
    LogLines& lines = LogLines::start(STDOUT_FILENO);
    LogStream log(lines);
    TimetableApplet applet(options.memoryBytes, store.value(), log);
    {
        LinkServer server(options, std::move(listening.value().socket), applet, log);
        log << "quorvel-emu listening on " << options.socketPath << ", data in " << options.dataDir.string()
            << ", " << options.memoryBytes << " bytes free" << std::endl;
        server.run(stopFd);
    }
    removeOwnSocket(options.socketPath, bound);
    log << "quorvel-emu stopped" << std::endl;
    lines.drain(kLogDrainWait);
    return 0;
}
