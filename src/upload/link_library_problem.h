#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavenmori {

// Why a device link library was not loaded. The person's words for it are made by the transfer.
struct LinkLibraryProblem {
    enum class Kind {
        RelativePath,      // the path does not start at the root, so a search path would decide
        CannotOpen,        // the file cannot be opened: `error`
        UnguardedFolder,   // another user could swap the file: through `folder`, on the way to it
        NotARegularFile,   // a directory, a device, a FIFO, ...
        AnotherOwner,      // it belongs to `owner`, neither this user nor root
        WritableByOthers,  // its group or others may write to it
        NotALibrary,       // the loader refused it: `loaderText`
        MissingOperations  // it lacks the operations named in `missingOperations`
    };

    Kind kind = Kind::CannotOpen;
    std::string path;
    std::string folder{};
    int error = 0;
    std::uint32_t owner = 0;  // a user id
    std::string loaderText{};
    std::vector<std::string> missingOperations{};

    bool operator==(const LinkLibraryProblem&) const = default;
};

}  // namespace tavenmori
