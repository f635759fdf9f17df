#pragma once

#include <QString>

namespace tavenmori {

// The directory text of a transfer-list row: the directory followed by the separator, which the root
// already ends in. The file read is this text followed by the file name.
inline QString directoryText(const QString& directory) {
    return directory.endsWith(u'/') ? directory : directory + u'/';
}

}  // namespace tavenmori
