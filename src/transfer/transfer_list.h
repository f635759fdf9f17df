#pragma once

#include <string>
#include <vector>

namespace tavenmori {

// One row of the transfer list: the file name as the file list shows it, and the directory text,
// which ends in the native separator. The file read is directory + fileName.
struct TransferEntry {
    std::string fileName;
    std::string directory;

    std::string path() const { return directory + fileName; }
    bool operator==(const TransferEntry&) const = default;
};

using TransferList = std::vector<TransferEntry>;

}  // namespace tavenmori
