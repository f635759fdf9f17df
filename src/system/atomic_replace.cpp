/*
 * Replaces files by writing the new bytes to a private temporary file next to the target and
 * renaming it onto the target's name. A StagedFile holds the directory descriptor and temporary
 * name between stage and commit: stage creates, sets up, writes, flushes and closes the file, and
 * commit renames it and flushes the directory. A StagedFile destroyed before commit unlinks its
 * temporary file. resolveReplaceTarget follows links to the regular file behind a path, and
 * FileCalls lets callers swap the system calls used.
 */
#include "system/atomic_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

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

Failure<ReplaceError> cannotCreateTemporary(const std::filesystem::path& target) {
    return failure(ReplaceStep::CreateTemporary, errno,
                   "cannot create a temporary file in " + directoryOf(target).string());
}

// The umask can only be read by setting it, so it is set to 0 and put back at once.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// As many links as the kernel follows in one look-up.
constexpr int kMaxLinksFollowed = 40;

constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kModeBits = 07777;

// A staging failure passes through unchanged; otherwise the file is committed at once.
Result<std::monostate, ReplaceError> commitStaged(Result<StagedFile, ReplaceError> staged) {
    if (!staged) {
        return Failure{staged.error()};
    }
    return staged.value().commit();
}

// Only a root process carries the owner and the set-ID and sticky bits (07777) over; others keep
// the 0777 bits and no owner, so stage skips fchown.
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
            // A missing name, either the path itself or the end of a dangling link, becomes a new
            // file there with kNewFilePermissions less the umask.
            if (errno == ENOENT) {
                return ReplaceTarget{current, {kNewFilePermissions & ~currentUmask(), std::nullopt}};
            }
            return failure(ReplaceStep::ResolveTarget, errno, "cannot look at " + current.string());
        }
        if (S_ISREG(status.st_mode)) {
            return ReplaceTarget{current, attributesOf(status)};
        }
        // Anything that is neither a regular file nor a link, such as a directory, is refused with
        // error 0; the message names where the links led when any were followed.
        if (!S_ISLNK(status.st_mode)) {
            const std::string what = current == path
                                         ? path.string()
                                         : path.string() + ", which leads to " + current.string() + ",";
            return Failure{ReplaceError{ReplaceStep::ResolveTarget, 0,
                                        "will not replace " + what + " as it is not a regular file"}};
        }
        // Links are read while followed is 0 to 39, so at most kMaxLinksFollowed are followed
        // before ELOOP.
        if (followed == kMaxLinksFollowed) {
            return failure(ReplaceStep::ResolveTarget, ELOOP, "cannot follow " + path.string());
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) {
            return failure(ReplaceStep::ResolveTarget, error.value(),
                           "cannot read the link " + current.string());
        }
        // A relative link is resolved against the link's own folder: /a/b pointing to "c"
        // continues at /a/c.
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
}

std::string stagedNamePrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

// Rewrites the trailing XXXXXX of `name` in place, so on success the caller's buffer holds the
// created name; stage relies on this for temporaryName.
int makeTemporaryFileAt(int directoryFd, char* name, int flags) {
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::string_view kPlaceholder = "XXXXXX";
    // As glibc's mkostemp: enough tries that only a directory full of such names runs out of them.
    constexpr int kAttempts = 62 * 62 * 62;
    const std::size_t length = std::strlen(name);
    if (!std::string_view(name, length).ends_with(kPlaceholder)) {
        errno = EINVAL;
        return -1;
    }
    char* const placeholder = name + length - kPlaceholder.size();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::array<unsigned char, kPlaceholder.size()> random{};
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            return -1;
        }
        for (std::size_t i = 0; i < random.size(); ++i) {
            placeholder[i] = kLetters[random[i] % kLetters.size()];
        }
        // O_EXCL makes a taken name fail with EEXIST so the loop tries another; mode 0600 keeps
        // the file private until stage gives it its final mode.
        const int fd = ::openat(directoryFd, name, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

StagedFile::StagedFile(UniqueFd directory, std::filesystem::path target, std::string temporaryName,
                       const FileCalls& calls)
    : directory_(std::move(directory)),
      target_(std::move(target)),
      temporaryName_(std::move(temporaryName)),
      calls_(calls) {}

// The moved-from object gives up staged_, so only the new owner unlinks the temporary file.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : directory_(std::move(other.directory_)),
      target_(std::move(other.target_)),
      temporaryName_(std::move(other.temporaryName_)),
      calls_(other.calls_),
      staged_(std::exchange(other.staged_, false)) {}

StagedFile::~StagedFile() {
    if (staged_) {
        ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
    }
}

std::filesystem::path StagedFile::temporaryPath() const {
    return directoryOf(target_) / temporaryName_;
}

Result<StagedFile, ReplaceError> StagedFile::write(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes, mode_t permissions,
                                                   const FileCalls& calls) {
    // fchmod does not apply the umask, so the permissions are masked here as open would mask them.
    return write(target, bytes, FileAttributes{permissions & ~currentUmask(), std::nullopt}, calls);
}

Result<StagedFile, ReplaceError> StagedFile::write(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   const FileAttributes& attributes, const FileCalls& calls) {
    UniqueFd directory(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return cannotCreateTemporary(target);
    }
    return stage(std::move(directory), target, bytes, attributes, calls);
}

Result<StagedFile, ReplaceError> StagedFile::writeIn(int directoryFd, const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes, mode_t permissions,
                                                     const FileCalls& calls) {
    // The descriptor is duplicated so the StagedFile owns and closes its own copy while the caller
    // keeps theirs.
    UniqueFd directory(::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0));
    if (!directory) {
        return cannotCreateTemporary(target);
    }
    return stage(std::move(directory), target, bytes,
                 FileAttributes{permissions & ~currentUmask(), std::nullopt}, calls);
}

Result<StagedFile, ReplaceError> StagedFile::stage(UniqueFd directory, const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   const FileAttributes& attributes, const FileCalls& calls) {
    // A target such as "dir/" has no file name and is refused with EISDIR.
    if (!target.has_filename()) {
        return Failure{ReplaceError{ReplaceStep::CreateTemporary, EISDIR, "not a file name"}};
    }
    // For target "dir/a.txt" the name becomes ".a.txt." plus six random characters, such as
    // ".a.txt.Q3xk9Z".
    std::string temporaryName = stagedNamePrefix(target) + "XXXXXX";
    UniqueFd file(calls.makeTemporary(directory.get(), temporaryName.data(), O_CLOEXEC));
    if (!file) {
        return cannotCreateTemporary(target);
    }
    // From here the StagedFile owns the temporary file, and its destructor unlinks it until commit
    // clears staged_, so each early return below removes it.
    StagedFile staged(std::move(directory), target, std::move(temporaryName), calls);
    // The temporary file is made private and takes its attributes before it takes the target's place: the
    // owner first, as a change of owner clears the set-ID bits.
    if (attributes.owner && ::fchown(file.get(), attributes.owner->user, attributes.owner->group) != 0) {
        return failure(ReplaceStep::Write, errno,
                       "cannot give " + staged.temporaryPath().string() + " the owner of " + target.string());
    }
    if (::fchmod(file.get(), attributes.mode) != 0 || !writeAllThrough(calls.write, file.get(), bytes)) {
        return failure(ReplaceStep::Write, errno, "cannot write " + staged.temporaryPath().string());
    }
    // close is checked as well, since a write error can be reported only when the descriptor
    // closes.
    if (calls.fsync(file.get()) != 0 || !file.close()) {
        return failure(ReplaceStep::Sync, errno, "cannot write " + staged.temporaryPath().string());
    }
    return staged;
}

Result<std::monostate, ReplaceError> StagedFile::commit() {
    const std::string targetName = target_.filename().string();
    if (calls_.rename(directory_.get(), temporaryName_.c_str(), directory_.get(), targetName.c_str()) != 0) {
        return failure(ReplaceStep::Rename, errno,
                       "cannot rename " + temporaryPath().string() + " to " + target_.string());
    }
    // Cleared right after the rename: the temporary name no longer exists, and a failed directory
    // flush must not unlink anything.
    staged_ = false;
    if (calls_.fsync(directory_.get()) != 0) {
        return failure(ReplaceStep::SyncDirectory, errno, "cannot sync " + directoryOf(target_).string());
    }
    return std::monostate{};
}

// Writes at `target` as given; a symbolic link at that name is replaced by the new file itself.
Result<std::monostate, ReplaceError> replaceFile(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes, mode_t permissions,
                                                 const FileCalls& calls) {
    return commitStaged(StagedFile::write(target, bytes, permissions, calls));
}

// Unlike replaceFile, the file a link leads to is replaced and keeps its mode, and for root its
// owner.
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
