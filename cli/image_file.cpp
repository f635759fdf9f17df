#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "conversion/timetable_image.h"

namespace tavenmori::cli {
namespace {

std::string systemReason() {
    return std::strerror(errno);
}

// The temporary file beside the target; removed again unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)), fd_(mkstemp(path_.data())) {}
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (fd_ != kFailed && !renamed_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    bool close() {
        const int result = ::close(fd_);
        fd_ = kClosed;
        return result == 0;
    }
    void markRenamed() { renamed_ = true; }

  private:
    static constexpr int kFailed = -1;
    static constexpr int kClosed = -2;

    std::string path_;
    int fd_;
    bool renamed_ = false;
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

Result<std::size_t, std::string> writeFileAtomically(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        return Failure{std::string("not a file name")};
    }
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    TemporaryFile temporary((directory / ("." + target.filename().string() + ".XXXXXX")).string());
    if (!temporary.created()) {
        return Failure{"cannot create a temporary file in " + directory.string() + ": " + systemReason()};
    }
    // mkstemp makes the file private; give it the permissions any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(temporary.fd(), 0666 & ~mask) != 0 || !writeAll(temporary.fd(), bytes) ||
        ::fsync(temporary.fd()) != 0 || !temporary.close()) {
        return Failure{"cannot write " + temporary.path() + ": " + systemReason()};
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return Failure{"cannot rename " + temporary.path() + " to " + path + ": " + systemReason()};
    }
    temporary.markRenamed();
    // Make the rename itself durable; the file is already complete if this fails.
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return bytes.size();
}

Result<std::vector<std::uint8_t>, std::string> readImageFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Failure{systemReason()};
    }
    std::vector<std::uint8_t> bytes(kImageCapacity + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        return Failure{systemReason()};
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

}  // namespace tavenmori::cli
