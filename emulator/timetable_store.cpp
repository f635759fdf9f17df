#include "timetable_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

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
    TimetableStore store(directory, std::move(opened).value());
    if (auto recovered = store.recover(); !recovered) {
        return Failure{recovered.error()};
    }
    return store;
}

Result<std::monostate, StoreError> TimetableStore::recover() const {
    const int directory = directoryFd_.get();
    const auto failed = [this](const std::string& doing) {
        return Failure{StoreError{doing + " in " + directory_.string() + ": " + system::errorText(errno)}};
    };
    // Staged images that were never committed: each up to a whole image, which a small disk misses.
    const int listFd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (listing == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return failed("cannot list the files");
    }
    const std::string stagedPrefix = system::stagedNamePrefix(kCurrentName);
    std::vector<std::string> staged;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(stagedPrefix)) {
            staged.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : staged) {
        if (::unlinkat(directory, name.c_str(), 0) != 0 && errno != ENOENT) {
            return failed("cannot remove " + name);
        }
    }

    // The kept name is the previous image only once a new image has taken timetable.bin's place;
    // otherwise it is a second name of the current image, or nothing of ours.
    struct stat kept {};
    if (::fstatat(directory, kKeptName, &kept, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::monostate{};
    }
    struct stat current {};
    const bool replaced = S_ISREG(kept.st_mode) &&
                          ::fstatat(directory, kCurrentName, &current, AT_SYMLINK_NOFOLLOW) == 0 &&
                          (current.st_ino != kept.st_ino || current.st_dev != kept.st_dev);
    if (replaced) {
        if (::renameat(directory, kKeptName, directory, kPreviousName) != 0) {
            return failed(std::string("cannot rename to ") + kPreviousName);
        }
        return std::monostate{};
    }
    if (::unlinkat(directory, kKeptName, 0) != 0 && errno != ENOENT) {
        return failed(std::string("cannot remove ") + kKeptName);
    }
    return std::monostate{};
}

// Gives the current image its second name, for the previous name to take once the new image is in.
// Only names change: a hard link, which follows no link, never a copy.
Result<std::monostate, StoreError> TimetableStore::keepCurrent() const {
    const int directory = directoryFd_.get();
    const auto failed = [this](const std::string& doing) {
        return Failure{StoreError{doing + " in " + directory_.string() + ": " + system::errorText(errno)}};
    };
    if (::unlinkat(directory, kKeptName, 0) != 0 && errno != ENOENT) {
        return failed(std::string("cannot remove ") + kKeptName);
    }
    if (::linkat(directory, kCurrentName, directory, kKeptName, 0) != 0) {
        return failed(std::string("cannot keep ") + kCurrentName);
    }
    return std::monostate{};
}

Result<std::monostate, StoreError> TimetableStore::store(std::span<const std::uint8_t> image,
                                                         StoreStepHook reached) const {
    const auto step = [reached](StoreStep done) {
        if (reached != nullptr) {
            reached(done);
        }
    };
    const int directory = directoryFd_.get();
    auto staged = system::StagedFile::writeIn(directory, directory_ / kCurrentName, image, kFilePermissions);
    if (!staged) {
        return Failure{StoreError{staged.error().message}};
    }
    step(StoreStep::Staged);
    struct stat current {};
    const bool hadCurrent = ::fstatat(directory, kCurrentName, &current, AT_SYMLINK_NOFOLLOW) == 0;
    if (hadCurrent) {
        if (auto kept = keepCurrent(); !kept) {
            return kept;
        }
        step(StoreStep::Kept);
    }
    // Only a failure before the rename leaves the current image in place; one in flushing the directory
    // after it does not undo the store.
    if (auto committed = staged.value().commit();
        !committed && committed.error().step != system::ReplaceStep::SyncDirectory) {
        ::unlinkat(directory, kKeptName, 0);
        return Failure{StoreError{committed.error().message}};
    }
    step(StoreStep::Committed);
    // The image is stored; a previous name left unchanged here is settled when the store is next opened.
    if (hadCurrent && ::renameat(directory, kKeptName, directory, kPreviousName) == 0) {
        ::fsync(directory);
        step(StoreStep::PreviousMoved);
    }
    return std::monostate{};
}

}  // namespace tavenmori::emu
