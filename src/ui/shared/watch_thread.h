#pragma once

#include <QPointer>
#include <QThread>
#include <chrono>

class QObject;

namespace tavenmori {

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
