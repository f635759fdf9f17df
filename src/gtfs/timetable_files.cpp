/*
 * Writes a batch of timetable files into one folder as one step: it opens the folder once, refuses
 * names already taken unless overwriting, stages every file as a temporary file through
 * StagedFile, flushes the whole file system once, then commits the files in order by rename and
 * flushes the folder. If staging fails, the vector of StagedFile is dropped, and their destructors
 * remove the temporary files made so far.
 */
#include "gtfs/timetable_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "system/atomic_replace.h"
#include "system/file_descriptor.h"

namespace tavenmori::gtfs {
namespace {

// RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing, so a name created after
// the existence check is still not overwritten and is reported as FileExists.
int renameWithoutReplacing(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return ::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE);
}

// EEXIST becomes FileExists without a system error; every other errno becomes CannotWrite and
// carries the errno.
GtfsError writeError(const std::string& path, int error) {
    if (error == EEXIST) {
        return GtfsError{.code = GtfsErrorCode::FileExists, .file = path};
    }
    return GtfsError{.code = GtfsErrorCode::CannotWrite, .file = path, .systemError = error};
}

}  // namespace

Result<std::vector<std::string>, GtfsError> writeTimetableFiles(const std::string& directory,
                                                                const std::vector<TimetableFile>& files,
                                                                bool overwrite) {
    const system::UniqueFd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return Failure{writeError(directory, errno)};
    }
    std::vector<std::string> paths;
    for (const TimetableFile& file : files) {
        paths.push_back(directory + "/" + file.name);
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW counts a symbolic link at the name as taken even when it dangles.
        // All names are checked before anything is staged, so a clash writes nothing.
        if (!overwrite && ::fstatat(folder.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            return Failure{writeError(paths.back(), EEXIST)};
        }
    }
    // One flush of the file system for all the files before they take their names, and one of the folder
    // after, instead of two for each file: a stop's import writes hundreds of files.
    system::FileCalls calls;
    // This no-op stands for both the flush of each file's data in staging and the flush of the
    // folder in each commit; syncfs and the last fsync do that work once.
    calls.fsync = [](int) { return 0; };
    if (!overwrite) {
        calls.rename = renameWithoutReplacing;
    }
    std::vector<system::StagedFile> staged;
    staged.reserve(files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(files[index].bytes.data());
        auto file = system::StagedFile::writeIn(folder.get(), paths[index],
                                                std::span(bytes, files[index].bytes.size()),
                                                system::kNewFilePermissions, calls);
        if (!file) {
            return Failure{writeError(paths[index], file.error().error)};
        }
        staged.push_back(std::move(file.value()));
    }
    if (::syncfs(folder.get()) != 0) {
        return Failure{writeError(directory, errno)};
    }
    for (std::size_t index = 0; index < staged.size(); ++index) {
        auto committed = staged[index].commit();
        if (!committed) {
            return Failure{writeError(paths[index], committed.error().error)};
        }
    }
    if (::fsync(folder.get()) != 0) {
        return Failure{writeError(directory, errno)};
    }
    return paths;
}

}  // namespace tavenmori::gtfs
