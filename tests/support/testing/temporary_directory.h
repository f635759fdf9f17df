#pragma once

#include <filesystem>

namespace tavenmori::test {

// A fresh directory under the system's temporary directory, only for this user, removed with everything
// in it. When it cannot be made, the constructor throws std::runtime_error with the reason, so the test
// fails at once instead of going on without a folder.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tavenmori::test
