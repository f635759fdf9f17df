#include "ui/shared/watch_thread.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>

namespace tavenmori {

namespace {

// The threads left running: the process's until they end, and kept where the process's end still finds
// them (the list is never destroyed, so that a leak check at exit sees them referred to).
void keepUntilItEnds(QThread* thread) {
    static auto* const threads = new QList<QPointer<QThread>>;
    threads->removeAll(nullptr);
    threads->append(thread);
}

}  // namespace

QStringList watchPaths(QFileSystemWatcher& watcher, const QStringList& paths,
                       const BeforeWatching& beforeWatching) {
    if (paths.isEmpty()) {
        return {};
    }
    if (beforeWatching) {
        for (const QString& path : paths) {
            beforeWatching(path);
        }
    }
    return watcher.addPaths(paths);
}

WatchThread::WatchThread(QObject* watcher) : thread_(new QThread) {
    watcher->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, watcher, &QObject::deleteLater);
    thread_->start();
}

WatchThread::~WatchThread() {
    letGo(kStopWait);
}

void WatchThread::letGo(std::chrono::milliseconds wait) {
    QThread* const thread = thread_.data();
    if (thread == nullptr) {
        return;
    }
    thread_.clear();
    // Before the wait, so that a thread that ends just after it still goes.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->quit();
    if (thread->wait(QDeadlineTimer(wait))) {
        delete thread;
        return;
    }
    keepUntilItEnds(thread);
}

}  // namespace tavenmori
