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

// As many links as the kernel follows in one look-up.
constexpr int kMaxLinksFollowed = 40;

constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kModeBits = 07777;

Result<std::monostate, ReplaceError> commitStaged(Result<StagedFile, ReplaceError> staged) {
    if (!staged) {
        return Failure{staged.error()};
    }
    return staged.value().commit();
}

FileAttributes attributesOf(const struct stat& status) {
    if (::geteuid() == 0) {
        return {status.st_mode & kModeBits, FileOwner{status.st_uid, status.st_gid}};
    }
    return {status.st_mode & kPermissionBits, std::nullopt};
}

}  // namespace

Result<ReplaceTarget, ReplaceError> resolveReplaceTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return ReplaceTarget{current, {kNewFilePermissions & ~currentUmask(), std::nullopt}};
            }
            return failure(ReplaceStep::ResolveTarget, errno, "cannot look at " + current.string());
        }
        if (S_ISREG(status.st_mode)) {
            return ReplaceTarget{current, attributesOf(status)};
        }
        if (!S_ISLNK(status.st_mode)) {
            const std::string what = current == path
                                         ? path.string()
                                         : path.string() + ", which leads to " + current.string() + ",";
            return Failure{ReplaceError{ReplaceStep::ResolveTarget, 0,
                                        "will not replace " + what + " as it is not a regular file"}};
        }
        if (followed == kMaxLinksFollowed) {
            return failure(ReplaceStep::ResolveTarget, ELOOP, "cannot follow " + path.string());
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) {
            return failure(ReplaceStep::ResolveTarget, error.value(),
                           "cannot read the link " + current.string());
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
}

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
    return write(target, bytes, FileAttributes{permissions & ~currentUmask(), std::nullopt}, calls);
}

Result<StagedFile, ReplaceError> StagedFile::write(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   const FileAttributes& attributes, const FileCalls& calls) {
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
    // The temporary file is made private and takes its attributes before it takes the target's place: the
    // owner first, as a change of owner clears the set-ID bits.
    if (attributes.owner && ::fchown(file.get(), attributes.owner->user, attributes.owner->group) != 0) {
        return failure(ReplaceStep::Write, errno,
                       "cannot give " + pattern + " the owner of " + target.string());
    }
    if (::fchmod(file.get(), attributes.mode) != 0 || !writeAllThrough(calls.write, file.get(), bytes)) {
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
    return commitStaged(StagedFile::write(target, bytes, permissions, calls));
}

Result<std::monostate, ReplaceError> replaceRegularFile(const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes,
                                                        const FileCalls& calls) {
    const auto target = resolveReplaceTarget(path);
    if (!target) {
        return Failure{target.error()};
    }
    return commitStaged(StagedFile::write(target.value().path, bytes, target.value().attributes, calls));
}

}  // namespace tavenmori::system
