#include "listening_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "system/error_text.h"
#include "system/unix_socket.h"

namespace tavenmori::emu {

namespace {

constexpr int kBacklog = 16;

Failure<ListenError> failure(std::string message, int exitCode = kExitFailure) {
    return Failure{ListenError{exitCode, std::move(message)}};
}

std::string systemMessage(const std::string& what, int error) {
    return what + ": " + system::errorText(error);
}

Result<std::monostate, ListenError> prepareDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    if (!std::filesystem::exists(directory, error)) {
        if (directory.has_parent_path()) {
            std::filesystem::create_directories(directory.parent_path(), error);
        }
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure(systemMessage("cannot create socket directory " + directory.string(), errno));
        }
    }
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0) {
        return failure(systemMessage("cannot use socket directory " + directory.string(), errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return failure("socket directory " + directory.string() + " is not a directory");
    }
    if (status.st_uid != ::geteuid()) {
        return failure("socket directory " + directory.string() + " belongs to another user");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return failure("socket directory " + directory.string() +
                       " may be written by others; use a directory only you can write to");
    }
    return std::monostate{};
}

}  // namespace

Result<system::UniqueFd, ListenError> openListeningSocket(const std::string& path) {
    const auto address = system::unixSocketAddress(path);
    if (!address) {
        return failure("socket path is empty or longer than " +
                       std::to_string(system::kMaxUnixSocketPathBytes) + " bytes: " + path);
    }

    const std::filesystem::path socketFile(path);
    const std::filesystem::path directory =
        socketFile.has_parent_path() ? socketFile.parent_path() : std::filesystem::path(".");
    if (auto prepared = prepareDirectory(directory); !prepared) {
        return Failure{prepared.error()};
    }

    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            return failure(path + " exists and is not a socket");
        }
        // Connecting tells whether a server answers there, without saying anything to it.
        if (system::connectUnixSocket(path)) {
            return failure("a link server already listens on " + path, kExitAlreadyRunning);
        }
        ::unlink(path.c_str());
    }

    system::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        return failure(systemMessage("cannot create a socket", errno));
    }
    // The socket file is born 0600: no moment in which another user could connect.
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) {
        if (bindError == EADDRINUSE) {
            return failure("a link server already listens on " + path, kExitAlreadyRunning);
        }
        return failure(systemMessage("cannot bind " + path, bindError));
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return failure(systemMessage("cannot listen on " + path, error));
    }
    return fd;
}

}  // namespace tavenmori::emu
