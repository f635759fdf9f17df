#include "timetable_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/atomic_replace.h"
#include "system/error_text.h"
#include "system/private_directory.h"

namespace tavenmori::emu {

namespace {

// The image is the device's own: only this user reads it.
constexpr mode_t kFilePermissions = 0600;

}  // namespace

Result<TimetableStore, StoreError> TimetableStore::open(const std::filesystem::path& directory) {
    auto opened = system::openPrivateDirectory(directory, "data directory");
    if (!opened) {
        return Failure{StoreError{opened.error().message}};
    }
    return TimetableStore(directory, std::move(opened).value());
}

// Keeps the current image under the previous name, replacing the older one atomically. Only names
// change: a hard link and a rename, neither of which follows a link, never a copy.
Result<std::monostate, StoreError> TimetableStore::keepPrevious() const {
    const int directory = directoryFd_.get();
    const std::string staging = std::string(kPreviousName) + ".tmp";
    const auto failed = [this](const std::string& doing) {
        return Failure{StoreError{doing + " in " + directory_.string() + ": " + system::errorText(errno)}};
    };
    if (::unlinkat(directory, staging.c_str(), 0) != 0 && errno != ENOENT) {
        return failed("cannot remove " + staging);
    }
    if (::linkat(directory, kCurrentName, directory, staging.c_str(), 0) != 0) {
        return failed(std::string("cannot keep ") + kCurrentName);
    }
    if (::renameat(directory, staging.c_str(), directory, kPreviousName) != 0) {
        const auto failure = failed(std::string("cannot rename to ") + kPreviousName);
        ::unlinkat(directory, staging.c_str(), 0);
        return failure;
    }
    return std::monostate{};
}

Result<std::monostate, StoreError> TimetableStore::store(std::span<const std::uint8_t> image) const {
    auto staged =
        system::StagedFile::writeIn(directoryFd_.get(), directory_ / kCurrentName, image, kFilePermissions);
    if (!staged) {
        return Failure{StoreError{staged.error().message}};
    }
    struct stat current {};
    if (::fstatat(directoryFd_.get(), kCurrentName, &current, AT_SYMLINK_NOFOLLOW) == 0) {
        if (auto kept = keepPrevious(); !kept) {
            return kept;
        }
    }
    if (auto committed = staged.value().commit(); !committed) {
        return Failure{StoreError{committed.error().message}};
    }
    return std::monostate{};
}

}  // namespace tavenmori::emu
