#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "gtfs/gtfs_error.h"

namespace tavenmori::gtfs {

// The largest file of a feed that is read (stop_times.txt of a large city is some hundred megabytes).
inline constexpr std::size_t kMaxFeedFileBytes = std::size_t{1} << 30;

// A feed's files: the entries of a zip archive or the regular files of a folder.
class FeedSource {
  public:
    static Result<FeedSource, GtfsError> open(const std::string& path);
    FeedSource(FeedSource&&) noexcept;
    FeedSource& operator=(FeedSource&&) noexcept;
    ~FeedSource();

    // The bytes of the named file, or nothing when the feed has no such file.
    Result<std::optional<std::string>, GtfsError> read(const std::string& name) const;

  private:
    struct Archive;
    FeedSource(std::string path, std::unique_ptr<Archive> archive);

    std::string path_;
    std::unique_ptr<Archive> archive_;  // null for a folder
};

}  // namespace tavenmori::gtfs
