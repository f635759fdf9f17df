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
