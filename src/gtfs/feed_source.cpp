/*
 * Gives one way to read a feed's files, whether the path names a folder or a zip archive. open
 * uses stat to decide: a folder is kept as a path alone, while a regular file is opened once with
 * libzip and kept in an Archive. read then either reads path/name from disk under the size cap, or
 * finds the entry in the archive, checks its recorded size against the same cap and reads it
 * whole. A file that is absent gives an empty optional, not an error, so callers decide whether
 * the file was required.
 */
#include "gtfs/feed_source.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>

#include "system/regular_file.h"

namespace tavenmori::gtfs {

// Owns the libzip handle for the FeedSource's lifetime; zip_discard closes it without writing
// anything back, which fits an archive opened read-only.
struct FeedSource::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }
};

namespace {

// zip_open reports failure only through an error code, with no zip_t to ask, so the code is turned
// into text through a temporary zip_error_t.
std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Some feeds are zipped with their folder: "feed/stops.txt" is taken for "stops.txt" when the archive
// has no "stops.txt" of its own.
zip_int64_t locate(zip_t* zip, const std::string& name) {
    // The exact name is tried first, so a top-level entry wins over one inside a folder.
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index >= 0) {
        return index;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t entry = 0; entry < count; ++entry) {
        const char* entryName = zip_get_name(zip, static_cast<zip_uint64_t>(entry), 0);
        if (entryName == nullptr) {
            continue;
        }
        const std::string_view text(entryName);
        const std::size_t slash = text.find('/');
        // Only the part after the first slash is compared, so "feed/stops.txt" matches "stops.txt"
        // but "a/b/stops.txt" is compared as "b/stops.txt" and does not match; the first matching
        // entry in archive order is taken.
        if (slash != std::string_view::npos && text.substr(slash + 1) == name) {
            return entry;
        }
    }
    return -1;
}

}  // namespace

FeedSource::FeedSource(std::string path, std::unique_ptr<Archive> archive)
    : path_(std::move(path)), archive_(std::move(archive)) {}
// These are defaulted here rather than in the header because Archive is complete only in this
// file, and destroying the unique_ptr<Archive> needs the complete type.
FeedSource::FeedSource(FeedSource&&) noexcept = default;
FeedSource& FeedSource::operator=(FeedSource&&) noexcept = default;
FeedSource::~FeedSource() = default;

Result<FeedSource, GtfsError> FeedSource::open(const std::string& path) {
    struct stat status {};
    // errno is read straight after stat fails, before any other call can change it.
    if (::stat(path.c_str(), &status) != 0) {
        return Failure{GtfsError{.code = GtfsErrorCode::CannotOpenFeed, .file = path, .systemError = errno}};
    }
    if (S_ISDIR(status.st_mode)) {
        return FeedSource(path, nullptr);
    }
    if (!S_ISREG(status.st_mode)) {
        return Failure{GtfsError{.code = GtfsErrorCode::NotAFeed, .file = path}};
    }
    int code = 0;
    auto archive = std::make_unique<Archive>();
    archive->zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive->zip == nullptr) {
        // ZIP_ER_NOZIP separates a file that is not a zip at all from a zip archive that libzip
        // could not open, which is reported with libzip's own text.
        if (code == ZIP_ER_NOZIP) {
            return Failure{GtfsError{.code = GtfsErrorCode::NotAFeed, .file = path}};
        }
        return Failure{
            GtfsError{.code = GtfsErrorCode::BrokenArchive, .file = path, .detail = zipErrorText(code)}};
    }
    return FeedSource(path, std::move(archive));
}

Result<std::optional<std::string>, GtfsError> FeedSource::read(const std::string& name) const {
    if (archive_ == nullptr) {
        const std::string filePath = path_ + "/" + name;
        auto content = system::readRegularFile(filePath, kMaxFeedFileBytes);
        if (content) {
            return std::optional<std::string>(std::move(content.value()));
        }
        const system::FileReadError& error = content.error();
        switch (error.problem) {
            case system::FileReadProblem::CannotOpen:
                // ENOENT on open means the file is absent and is reported as no file, just like a
                // missing archive entry; any other open error falls through to CannotReadFile.
                if (error.error == ENOENT) {
                    return std::optional<std::string>();
                }
                [[fallthrough]];
            case system::FileReadProblem::CannotRead:
                return Failure{GtfsError{
                    .code = GtfsErrorCode::CannotReadFile, .file = name, .systemError = error.error}};
            case system::FileReadProblem::NotRegularFile:
                return Failure{GtfsError{.code = GtfsErrorCode::NotAFeed, .file = name}};
            case system::FileReadProblem::TooLarge:
                // TooLarge leaves the switch and reaches the return below it.
                break;
        }
        return Failure{GtfsError{.code = GtfsErrorCode::FeedFileTooLarge, .file = name}};
    }
    zip_t* zip = archive_->zip;
    const zip_int64_t index = locate(zip, name);
    if (index < 0) {
        return std::optional<std::string>();
    }
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &status) != 0) {
        return Failure{
            GtfsError{.code = GtfsErrorCode::BrokenArchive, .file = name, .detail = zip_strerror(zip)}};
    }
    // The recorded size is used only when libzip marks it valid; an unknown size is refused like a
    // too-large one, since the buffer is allocated from it.
    if ((status.valid & ZIP_STAT_SIZE) == 0 || status.size > kMaxFeedFileBytes) {
        return Failure{GtfsError{.code = GtfsErrorCode::FeedFileTooLarge, .file = name}};
    }
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return Failure{
            GtfsError{.code = GtfsErrorCode::BrokenArchive, .file = name, .detail = zip_strerror(zip)}};
    }
    std::string content(static_cast<std::size_t>(status.size), '\0');
    std::size_t filled = 0;
    std::optional<GtfsError> problem;
    while (filled < content.size()) {
        const zip_int64_t count = zip_fread(file, content.data() + filled, content.size() - filled);
        if (count < 0) {
            problem = GtfsError{.code = GtfsErrorCode::BrokenArchive,
                                .file = name,
                                .detail = zip_error_strerror(zip_file_get_error(file))};
            break;
        }
        // A zero count before the buffer is full means the entry held fewer bytes than its
        // recorded size.
        if (count == 0) {
            problem = GtfsError{.code = GtfsErrorCode::BrokenArchive, .file = name, .detail = "short entry"};
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    // The entry is closed on both the success path and the failure paths before returning.
    zip_fclose(file);
    if (problem) {
        return Failure{*problem};
    }
    return std::optional<std::string>(std::move(content));
}

}  // namespace tavenmori::gtfs
