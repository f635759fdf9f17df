#include "timetable_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavenmori::emu {

namespace fs = std::filesystem;

namespace {

Failure<StoreError> systemFailure(std::string_view what, const fs::path& path, int error) {
    return Failure{StoreError{std::string(what) + " " + path.string() + ": " + std::strerror(error)}};
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, so that a failing close is seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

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
        return systemFailure("cannot rename to", previous, error);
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
    const fs::path previous = directory_ / kPreviousName;
    fs::path staging = current;
    staging += ".tmp";

    {
        FileDescriptor file(
            ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0) {
            return systemFailure("cannot create", staging, errno);
        }
        if (!writeAll(file.get(), image) || ::fsync(file.get()) != 0 || file.close() != 0) {
            const int error = errno;
            ::unlink(staging.c_str());
            return systemFailure("cannot write", staging, error);
        }
    }

    if (::access(current.c_str(), F_OK) == 0) {
        if (auto kept = keepPrevious(current, previous); !kept) {
            ::unlink(staging.c_str());
            return kept;
        }
    }
    if (::rename(staging.c_str(), current.c_str()) != 0) {
        const int error = errno;
        ::unlink(staging.c_str());
        return systemFailure("cannot rename to", current, error);
    }

    FileDescriptor directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
        return systemFailure("cannot sync", directory_, errno);
    }
    return std::monostate{};
}

}  // namespace tavenmori::emu
