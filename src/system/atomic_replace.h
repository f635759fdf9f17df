#pragma once

#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "common/result.h"

// Replacing a file so that it is either left as it was or replaced whole, even when the system stops
// half-way: the new bytes go to a temporary file beside it, which is flushed to disk and then renamed
// over it, and the directory is flushed so that the rename lasts too.
namespace tavenmori::system {

enum class ReplaceStep { CreateTemporary, Write, Sync, Rename, SyncDirectory };

struct ReplaceError {
    ReplaceStep step = ReplaceStep::CreateTemporary;
    int error = 0;  // the errno value of the call that failed
    std::string message;
};

// The calls a replacement makes at each step, so that a test can make any one of them fail.
struct FileCalls {
    int (*makeTemporary)(char* pattern, int flags) = ::mkostemp;
    ssize_t (*write)(int fd, const void* bytes, std::size_t count) = ::write;
    int (*fsync)(int fd) = ::fsync;
    int (*rename)(const char* from, const char* to) = ::rename;
};

// Permissions a new file asks for; the umask is taken off, as for any file created.
inline constexpr mode_t kNewFilePermissions = 0666;

// The new contents of a file, written and flushed to disk under a temporary name in the file's
// directory. The file itself changes only on commit; a staged file that is never committed is removed.
class StagedFile {
  public:
    static Result<StagedFile, ReplaceError> write(const std::filesystem::path& target,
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
    StagedFile(std::filesystem::path target, std::filesystem::path temporary, const FileCalls& calls);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FileCalls calls_;
    bool staged_ = true;  // the temporary file is still there and still ours
};

// StagedFile::write and commit in one.
Result<std::monostate, ReplaceError> replaceFile(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes,
                                                 mode_t permissions = kNewFilePermissions,
                                                 const FileCalls& calls = {});

}  // namespace tavenmori::system
