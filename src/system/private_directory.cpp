/*
 * Judges directories and files from a stat result against the effective user. openPrivateDirectory
 * opens the path without following a final link. When the path is absent, it creates it and any
 * missing parents with mode 0700. It then judges the open descriptor's fstat through
 * directoryPrivacy, so the directory that is checked is the one handed back.
 */
#include "system/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/error_text.h"

namespace tavenmori::system {

namespace {

constexpr mode_t kPrivateDirectoryPermissions = 0700;

UniqueFd openDirectory(const std::filesystem::path& path) {
    // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP instead of being
    // opened.
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Creates each missing directory on the way to `path`, private to this user whatever the umask.
bool createDirectories(const std::filesystem::path& path) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : path) {
        partial /= part;
        // An existing component answers EEXIST and is passed over: for /a/b, "/" always does, and
        // "a" does when it is already there.
        if (::mkdir(partial.c_str(), kPrivateDirectoryPermissions) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool writableByOthers(const struct stat& status) {
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

DirectoryPrivacy directoryPrivacy(const struct stat& status) {
    if (!S_ISDIR(status.st_mode)) {
        return DirectoryPrivacy::NotADirectory;
    }
    if (status.st_uid != ::geteuid()) {
        return DirectoryPrivacy::AnotherOwner;
    }
    if (writableByOthers(status)) {
        return DirectoryPrivacy::WritableByOthers;
    }
    return DirectoryPrivacy::Private;
}

FileTrust fileTrust(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return FileTrust::NotARegularFile;
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return FileTrust::AnotherOwner;
    }
    if (writableByOthers(status)) {
        return FileTrust::WritableByOthers;
    }
    return FileTrust::Trusted;
}

bool guardsItsEntries(const struct stat& status) {
    // For example, a root-owned mode 01777 passes, while 0777 without the sticky bit fails.
    return S_ISDIR(status.st_mode) && (status.st_uid == ::geteuid() || status.st_uid == 0) &&
           (!writableByOthers(status) || (status.st_mode & S_ISVTX) != 0);
}

Result<UniqueFd, DirectoryError> openPrivateDirectory(const std::filesystem::path& path,
                                                      std::string_view what) {
    const std::string named = std::string(what) + " " + path.string();
    const auto refused = [&named](std::string_view why) {
        return Failure{DirectoryError{named + " " + std::string(why)}};
    };
    const auto failed = [&named](std::string_view doing) {
        return Failure{DirectoryError{std::string(doing) + " " + named + ": " + errorText(errno)}};
    };

    UniqueFd directory = openDirectory(path);
    // Only a missing directory is created; any other open failure goes straight to the checks
    // below.
    if (!directory && errno == ENOENT) {
        if (!createDirectories(path)) {
            return failed("cannot create");
        }
        // Reopened after creating, so the descriptor that is checked is again one opened without
        // following links.
        directory = openDirectory(path);
    }
    if (!directory) {
        // ENOTDIR comes from a non-directory in the path, and ELOOP from a final symbolic link
        // under O_NOFOLLOW; both are reported as not a directory.
        return errno == ENOTDIR || errno == ELOOP ? refused("is not a directory") : failed("cannot use");
    }
    struct stat status {};
    // The checks use fstat on the open descriptor rather than the path, so what is judged is what
    // is returned.
    if (::fstat(directory.get(), &status) != 0) {
        return failed("cannot use");
    }
    switch (directoryPrivacy(status)) {
        case DirectoryPrivacy::Private:
            return directory;
        case DirectoryPrivacy::NotADirectory:
            return refused("is not a directory");
        case DirectoryPrivacy::AnotherOwner:
            return refused("belongs to another user");
        case DirectoryPrivacy::WritableByOthers:
            return refused("may be written by others; use a directory only you can write to");
    }
    // Reached only for a value outside the enum.
    return refused("is not private");
}

}  // namespace tavenmori::system
