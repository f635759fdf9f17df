#pragma once

#include <string>
#include <vector>

namespace tavenmori {

// One row of the transfer list: the file name as the file list shows it, and the directory text,
// which ends in the native separator (empty for a file of the working directory). The file read is
// directory + fileName.
struct TransferEntry {
    std::string fileName;
    std::string directory;

    // The entry of the file at `path`, as given: its path() is `path` again.
    static TransferEntry atPath(const std::string& path) {
        const std::size_t nameStart = path.rfind('/') + 1;  // 0 when there is no separator
        return {path.substr(nameStart), path.substr(0, nameStart)};
    }

    std::string path() const { return directory + fileName; }
    bool operator==(const TransferEntry&) const = default;
};

using TransferList = std::vector<TransferEntry>;

}  // namespace tavenmori
