#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "system/file_descriptor.h"

namespace tavenmori::system {

// Why a directory is not private to this user: what both the server, which keeps its files there, and
// a client, which trusts a socket found there, refuse.
enum class DirectoryPrivacy { Private, NotADirectory, AnotherOwner, WritableByOthers };

// The privacy of the directory whose status (from fstat, or lstat so that a link is not followed) is
// `status`.
DirectoryPrivacy directoryPrivacy(const struct stat& status);

// Why a file is not one this user may trust as far as its own, such as code to run: it must be a regular
// file that belongs to this user or to root and that neither its group nor others may write to.
enum class FileTrust { Trusted, NotARegularFile, AnotherOwner, WritableByOthers };

// The trust of the file whose status (from fstat) is `status`.
FileTrust fileTrust(const struct stat& status);

// Whether no other user can swap or remove what is in the directory whose status is `status`: it belongs to
// this user or to root, and neither its group nor others may write to it unless it is sticky (as /tmp),
// where only an entry's owner may remove or rename it.
bool guardsItsEntries(const struct stat& status);

struct DirectoryError {
    std::string message;
};

// Opens the directory `path` (named `what` in messages, such as "data directory") for a program that
// keeps files in it that no other user may plant, swap or remove. A missing directory is created, with
// any missing parents, with mode 0700. Refused, with a message that says why, when `path` is a symbolic
// link or not a directory, belongs to another user, or may be written by its group or by others.
// The files in it are then reached through the descriptor (openat, renameat, ...), so that a directory
// put in its place later changes nothing.
Result<UniqueFd, DirectoryError> openPrivateDirectory(const std::filesystem::path& path,
                                                      std::string_view what);

}  // namespace tavenmori::system
