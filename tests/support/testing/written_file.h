#pragma once

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QString>

namespace tavenmori::test {

// Writes `content` to `path`, replacing what was there, and tells whether it did, for the test to QVERIFY:
// a check inside a helper would only leave the helper and let the test go on. A failure says why.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qWarning() << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

}  // namespace tavenmori::test
