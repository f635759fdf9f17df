/*
 * Opens the server's listening Unix socket. It checks the path, opens the socket's private parent
 * directory, and takes an exclusive non-blocking flock on "<name>.lock" beside the socket. Then it
 * refuses a live server, removes a stale socket file, and binds, sets mode 0600 and listens. The
 * stat, unlink and chmod calls go through the directory descriptor. The returned lock must stay
 * open while the server serves. Failures carry an exit code: kExitAlreadyRunning when another
 * server holds the lock or answers, kExitFailure otherwise.
 */
#include "listening_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "system/error_text.h"
#include "system/private_directory.h"
#include "system/unix_socket.h"

namespace tavenmori::emu {

namespace {

// How many connections may wait for accept().
constexpr int kBacklog = 16;

Failure<ListenError> failure(std::string message, int exitCode = kExitFailure) {
    return Failure{ListenError{exitCode, std::move(message)}};
}

std::string systemMessage(const std::string& what, int error) {
    return what + ": " + system::errorText(error);
}

Failure<ListenError> alreadyListening(const std::string& path) {
    return failure("a link server already listens on " + path, kExitAlreadyRunning);
}

}  // namespace

Result<ListeningSocket, ListenError> openListeningSocket(const std::string& path) {
    const auto address = system::unixSocketAddress(path);
    // No address means the path is empty or too long for a Unix socket address.
    if (!address) {
        return failure("socket path is empty or longer than " +
                       std::to_string(system::kMaxUnixSocketPathBytes) + " bytes: " + path);
    }

    const std::filesystem::path socketFile(path);
    // A bare file name means the current directory.
    const std::filesystem::path directoryPath =
        socketFile.has_parent_path() ? socketFile.parent_path() : std::filesystem::path(".");
    auto directory = system::openPrivateDirectory(directoryPath, "socket directory");
    if (!directory) {
        return failure(directory.error().message);
    }
    const int directoryFd = directory.value().get();
    const std::string name = socketFile.filename().string();

    // Probing and replacing a stale socket happens under the lock, or two servers started together could
    // each take the other's fresh socket for a stale one.
    const std::string lockName = name + kLockFileSuffix;
    system::UniqueFd lock(
        ::openat(directoryFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock, that is another server.
        if (errno == EWOULDBLOCK) {
            return alreadyListening(path);
        }
        return failure(systemMessage("cannot lock " + (directoryPath / lockName).string(), errno));
    }

    struct stat status {};
    // Symlinks are not followed, so a link at the socket name counts as not a socket and is
    // refused.
    if (::fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            return failure(path + " exists and is not a socket");
        }
        // Connecting tells whether a server answers there, without saying anything to it.
        if (system::connectUnixSocket(path)) {
            return alreadyListening(path);
        }
        ::unlinkat(directoryFd, name.c_str(), 0);
    }

    system::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return failure(systemMessage("cannot create a socket", errno));
    }
    // The socket file is born 0600: no moment in which another user could connect.
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    // errno is saved right after bind(), before anything else runs.
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) {
        if (bindError == EADDRINUSE) {
            return alreadyListening(path);
        }
        return failure(systemMessage("cannot bind " + path, bindError));
    }
    // If chmod or listen fails, the bound file is removed so no socket without a listener is left
    // behind.
    if (::fchmodat(directoryFd, name.c_str(), 0600, 0) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        const int error = errno;
        ::unlinkat(directoryFd, name.c_str(), 0);
        return failure(systemMessage("cannot listen on " + path, error));
    }
    return ListeningSocket{std::move(fd), std::move(lock)};
}

}  // namespace tavenmori::emu
