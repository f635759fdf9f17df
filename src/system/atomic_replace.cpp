#include "system/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "system/error_text.h"
#include "system/file_descriptor.h"
#include "system/write_loop.h"

namespace tavenmori::system {

namespace {

Failure<ReplaceError> failure(ReplaceStep step, int error, const std::string& what) {
    return Failure{ReplaceError{step, error, what + ": " + errorText(error)}};
}

std::filesystem::path directoryOf(const std::filesystem::path& target) {
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temporary, const FileCalls& calls)
    : target_(std::move(target)), temporary_(std::move(temporary)), calls_(calls) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      calls_(other.calls_),
      staged_(std::exchange(other.staged_, false)) {}

StagedFile::~StagedFile() {
    if (staged_) {
        ::unlink(temporary_.c_str());
    }
}

Result<StagedFile, ReplaceError> StagedFile::write(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes, mode_t permissions,
                                                   const FileCalls& calls) {
    if (!target.has_filename()) {
        return Failure{ReplaceError{ReplaceStep::CreateTemporary, EISDIR, "not a file name"}};
    }
    const std::filesystem::path directory = directoryOf(target);
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd file(calls.makeTemporary(pattern.data(), O_CLOEXEC));
    if (!file) {
        return failure(ReplaceStep::CreateTemporary, errno,
                       "cannot create a temporary file in " + directory.string());
    }
    StagedFile staged(target, pattern, calls);
    // The temporary file is made private; give it the permissions the file would get if it were new.
    if (::fchmod(file.get(), permissions & ~currentUmask()) != 0 ||
        !writeAllThrough(calls.write, file.get(), bytes)) {
        return failure(ReplaceStep::Write, errno, "cannot write " + pattern);
    }
    if (calls.fsync(file.get()) != 0 || !file.close()) {
        return failure(ReplaceStep::Sync, errno, "cannot write " + pattern);
    }
    return staged;
}

Result<std::monostate, ReplaceError> StagedFile::commit() {
    if (calls_.rename(temporary_.c_str(), target_.c_str()) != 0) {
        return failure(ReplaceStep::Rename, errno,
                       "cannot rename " + temporary_.string() + " to " + target_.string());
    }
    staged_ = false;
    const std::filesystem::path directory = directoryOf(target_);
    const UniqueFd directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directoryFd || calls_.fsync(directoryFd.get()) != 0) {
        return failure(ReplaceStep::SyncDirectory, errno, "cannot sync " + directory.string());
    }
    return std::monostate{};
}

Result<std::monostate, ReplaceError> replaceFile(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes, mode_t permissions,
                                                 const FileCalls& calls) {
    auto staged = StagedFile::write(target, bytes, permissions, calls);
    if (!staged) {
        return Failure{staged.error()};
    }
    return staged.value().commit();
}

}  // namespace tavenmori::system
