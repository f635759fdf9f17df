#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "common/result.h"
#include "system/file_descriptor.h"

// Replacing a file so that it is either left as it was or replaced whole, even when the system stops
// half-way: the new bytes go to a temporary file beside it, which is flushed to disk and then renamed
// over it, and the directory is flushed so that the rename lasts too.
namespace tavenmori::system {

enum class ReplaceStep { ResolveTarget, CreateTemporary, Write, Sync, Rename, SyncDirectory };

struct ReplaceError {
    ReplaceStep step = ReplaceStep::CreateTemporary;
    int error = 0;  // the errno value of the call that failed; 0 when the target itself is refused
    std::string message;
};

// mkostemp for a name in the directory open as `directoryFd`: replaces the last six characters of
// `name`, "XXXXXX", with random ones and creates that file, new and private to this user, opened for
// reading and writing with `flags` (such as O_CLOEXEC) added. Its descriptor, or -1 with errno set.
int makeTemporaryFileAt(int directoryFd, char* name, int flags);

// How the names of the files staged for `target` begin: a hidden name beside it, which six random
// characters end.
std::string stagedNamePrefix(const std::filesystem::path& target);

// The calls a replacement makes at each step, so that a test can make any one of them fail.
struct FileCalls {
    int (*makeTemporary)(int directoryFd, char* name, int flags) = makeTemporaryFileAt;
    ssize_t (*write)(int fd, const void* bytes, std::size_t count) = ::write;
    int (*fsync)(int fd) = ::fsync;
    int (*rename)(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to) = ::renameat;
};

// Permissions a new file asks for; the umask is taken off, as for any file created.
inline constexpr mode_t kNewFilePermissions = 0666;

struct FileOwner {
    uid_t user = 0;
    gid_t group = 0;
};

// What the new file is given before it takes the target's place: its mode as it is (no umask taken off),
// and an owner when one is to be set.
struct FileAttributes {
    mode_t mode = 0;
    std::optional<FileOwner> owner;
};

// The file that replacing `path` writes: `path` with the symbolic links of its last component followed
// (a link that leads nowhere yet names the file to create), and what the new file takes over.
struct ReplaceTarget {
    std::filesystem::path path;
    FileAttributes attributes;
};

// An existing regular file hands over its mode, and its owner and group when this process may set them
// (as root); the set-user-ID and set-group-ID bits go over only with the owner. Where there is no file yet,
// the new one gets kNewFilePermissions less the umask. Anything else at the end of the links (a directory,
// a device, a FIFO, a socket) is refused with ReplaceStep::ResolveTarget.
Result<ReplaceTarget, ReplaceError> resolveReplaceTarget(const std::filesystem::path& path);

// The new contents of a file, written and flushed to disk under a temporary name in the file's
// directory. The file itself changes only on commit; a staged file that is never committed is removed.
class StagedFile {
  public:
    static Result<StagedFile, ReplaceError> write(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  mode_t permissions = kNewFilePermissions,
                                                  const FileCalls& calls = {});
    static Result<StagedFile, ReplaceError> write(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  const FileAttributes& attributes,
                                                  const FileCalls& calls = {});
    // The same for a file in the directory open as `directoryFd`: every step goes through that
    // descriptor (its own copy of it), so that a directory put in its place later changes nothing.
    // `target` names the file in messages; only its file name is used to reach it.
    static Result<StagedFile, ReplaceError> writeIn(int directoryFd, const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes,
                                                    mode_t permissions = kNewFilePermissions,
                                                    const FileCalls& calls = {});
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Renames the staged file over the target, then flushes the directory. A SyncDirectory error comes
    // after the target was replaced; any earlier error leaves the target as it was.
    Result<std::monostate, ReplaceError> commit();

  private:
    StagedFile(UniqueFd directory, std::filesystem::path target, std::string temporaryName,
               const FileCalls& calls);

    static Result<StagedFile, ReplaceError> stage(UniqueFd directory, const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  const FileAttributes& attributes, const FileCalls& calls);
    std::filesystem::path temporaryPath() const;

    UniqueFd directory_;
    std::filesystem::path target_;
    std::string temporaryName_;
    FileCalls calls_;
    bool staged_ = true;  // the temporary file is still there and still ours
};

// StagedFile::write and commit in one.
Result<std::monostate, ReplaceError> replaceFile(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes,
                                                 mode_t permissions = kNewFilePermissions,
                                                 const FileCalls& calls = {});

// Replaces the regular file that `path` names or leads to through symbolic links, as resolveReplaceTarget
// finds it: the links stay and lead to the new contents, which keep the old file's attributes.
Result<std::monostate, ReplaceError> replaceRegularFile(const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes,
                                                        const FileCalls& calls = {});

}  // namespace tavenmori::system
