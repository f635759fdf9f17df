#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace tavenmori::system {

// Owns a file descriptor and closes it when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1);
    // Closes now and tells whether that worked (errno says why not): for a written file, a failed close
    // can mean lost data.
    bool close();

  private:
    int fd_ = -1;
};

// Writes all of `bytes` to `fd`, carrying on after short writes and interrupted calls. On a socket it
// never raises SIGPIPE. False, with errno set, when a write fails.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tavenmori::system
