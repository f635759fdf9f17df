#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tavenmori {

// A directory the lists can show: it exists and may be both listed and entered. A listing of a
// directory that fails this would come back empty instead of failing, so it is checked first.
inline bool isReadableDirectory(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// The absolute form of a path without "." and ".." parts or a trailing separator (but "/" stays "/").
inline QString normalizedDirectory(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Whether `path` is `root` or lies below it; both are normalized.
inline bool isWithin(const QString& root, const QString& path) {
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

}  // namespace tavenmori
