#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <functional>

class QFileSystemWatcher;
class QObject;

namespace tavenmori {

// Called on a watch thread before each path is watched: lets a test hold the watch, as a mount that hangs
// does.
using BeforeWatching = std::function<void(const QString& path)>;

// Adds `paths` to `watcher`, calling `beforeWatching` (if any) for each first; the paths it could not watch.
QStringList watchPaths(QFileSystemWatcher& watcher, const QStringList& paths,
                       const BeforeWatching& beforeWatching);

// A thread of its own for a watcher of paths. Adding a watch looks its path up, a system call that a mount
// that hangs holds: the window's thread hands the watcher requests and takes its answers as signals, and
// never waits for it longer than a moment.
class WatchThread {
  public:
    // Moves `watcher` (without a parent) to a new thread and starts it; the watcher is deleted on that
    // thread when it ends.
    explicit WatchThread(QObject* watcher);
    // Lets the thread go, waiting for it at most `kStopWait`.
    ~WatchThread();
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

    static constexpr std::chrono::milliseconds kStopWait{100};

    // Ends the thread, waiting for it at most `wait`. One still held then is left to end once its call
    // returns, or to the process's exit, which does not wait for it. Once let go, the thread is not waited
    // for again.
    void letGo(std::chrono::milliseconds wait);

  private:
    QPointer<QThread> thread_;
};

}  // namespace tavenmori
