#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tavenmori::test {

// The child of `parent` with that object name and type. A missing control ends the test program at once,
// naming it, rather than failing later on a null pointer.
template <typename T>
T* namedControl(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

}  // namespace tavenmori::test
