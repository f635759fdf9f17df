#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace tavenmori {

// A file name or path as the file system holds it (bytes), as a person reads it.
inline QString decodedName(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace tavenmori
