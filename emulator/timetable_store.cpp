#include "timetable_store.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "system/atomic_replace.h"
#include "system/error_text.h"

namespace tavenmori::emu {

namespace fs = std::filesystem;

namespace {

// The image is the device's own: only this user reads it.
constexpr mode_t kFilePermissions = 0600;

// Keeps a copy of the current image under the previous name, replacing the older one atomically.
Result<std::monostate, StoreError> keepPrevious(const fs::path& current, const fs::path& previous) {
    fs::path staging = previous;
    staging += ".tmp";
    ::unlink(staging.c_str());
    if (::link(current.c_str(), staging.c_str()) != 0) {
        std::error_code error;
        if (!fs::copy_file(current, staging, fs::copy_options::overwrite_existing, error)) {
            return Failure{StoreError{"cannot keep " + current.string() + ": " + error.message()}};
        }
    }
    if (::rename(staging.c_str(), previous.c_str()) != 0) {
        const int error = errno;
        ::unlink(staging.c_str());
        return Failure{StoreError{"cannot rename to " + previous.string() + ": " + system::errorText(error)}};
    }
    return std::monostate{};
}

}  // namespace

Result<std::monostate, StoreError> TimetableStore::prepare() const {
    std::error_code error;
    if (fs::create_directories(directory_, error)) {
        fs::permissions(directory_, fs::perms::owner_all, error);
    }
    if (error || !fs::is_directory(directory_, error)) {
        return Failure{StoreError{"cannot use data directory " + directory_.string() +
                                  (error ? ": " + error.message() : ": not a directory")}};
    }
    return std::monostate{};
}

Result<std::monostate, StoreError> TimetableStore::store(std::span<const std::uint8_t> image) const {
    const fs::path current = directory_ / kCurrentName;
    auto staged = system::StagedFile::write(current, image, kFilePermissions);
    if (!staged) {
        return Failure{StoreError{staged.error().message}};
    }
    if (::access(current.c_str(), F_OK) == 0) {
        if (auto kept = keepPrevious(current, directory_ / kPreviousName); !kept) {
            return kept;
        }
    }
    if (auto committed = staged.value().commit(); !committed) {
        return Failure{StoreError{committed.error().message}};
    }
    return std::monostate{};
}

}  // namespace tavenmori::emu
