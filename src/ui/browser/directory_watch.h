#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "ui/shared/watch_thread.h"

namespace tavenmori {

class DirectoryWatcher;

// Watches one directory at a time, on a thread of its own: adding the watch looks the directory's path up,
// which a mount that hangs holds, and the window's thread never waits for that. A directory asked for while
// the last one's watch has not answered goes to a new thread, so that leaving a folder that hangs for
// another still watches the other.
class DirectoryWatch : public QObject {
    Q_OBJECT
  public:
    // `beforeWatching` is for tests.
    explicit DirectoryWatch(BeforeWatching beforeWatching = {}, QObject* parent = nullptr);
    ~DirectoryWatch() override;

    // Watches `directory` in place of the one asked for before; none when it is empty. `watching` tells
    // when the watch is in place, or could not be made.
    void watch(const QString& directory);
    // Whether `directory` was asked for last and its watch has answered.
    bool watches(const QString& directory) const { return !waiting() && directory == asked_; }

  signals:
    void watching(const QString& directory);
    // The directory watched changed: a file in it came, went or was renamed.
    void changed();

  private:
    bool waiting() const { return answered_ != requests_; }
    void startThread();

    BeforeWatching beforeWatching_;
    DirectoryWatcher* watcher_ = nullptr;
    std::unique_ptr<WatchThread> thread_;
    QString asked_;
    quint64 requests_ = 0;
    quint64 answered_ = 0;
};

}  // namespace tavenmori
