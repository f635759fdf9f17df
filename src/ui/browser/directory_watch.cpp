#include "ui/browser/directory_watch.h"

#include <QFileSystemWatcher>
#include <chrono>
#include <utility>

namespace tavenmori {

// The watch itself, on the watch thread.
class DirectoryWatcher : public QObject {
    Q_OBJECT
  public:
    explicit DirectoryWatcher(BeforeWatching beforeWatching)
        : beforeWatching_(std::move(beforeWatching)), watcher_(new QFileSystemWatcher(this)) {
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &DirectoryWatcher::changed);
    }

    void follow(const QString& directory, quint64 request) {
        const QStringList watched = watcher_->directories();
        if (!watched.isEmpty()) {
            watcher_->removePaths(watched);
        }
        if (!directory.isEmpty()) {
            watchPaths(*watcher_, {directory}, beforeWatching_);
        }
        emit followed(directory, request);
    }

  signals:
    void changed();
    void followed(const QString& directory, quint64 request);

  private:
    BeforeWatching beforeWatching_;
    QFileSystemWatcher* watcher_;
};

DirectoryWatch::DirectoryWatch(BeforeWatching beforeWatching, QObject* parent)
    : QObject(parent), beforeWatching_(std::move(beforeWatching)) {
    startThread();
}

DirectoryWatch::~DirectoryWatch() {
    // A watch that has not answered may be held by a mount that hangs: not waited for at all.
    thread_->letGo(waiting() ? std::chrono::milliseconds(0) : WatchThread::kStopWait);
}

void DirectoryWatch::startThread() {
    watcher_ = new DirectoryWatcher(beforeWatching_);
    connect(watcher_, &DirectoryWatcher::changed, this, &DirectoryWatch::changed);
    connect(watcher_, &DirectoryWatcher::followed, this, [this](const QString& directory, quint64 request) {
        // Answers of a thread let go, and of requests since superseded, are stale.
        if (request == requests_) {
            answered_ = request;
            emit watching(directory);
        }
    });
    thread_ = std::make_unique<WatchThread>(watcher_);
}

void DirectoryWatch::watch(const QString& directory) {
    if (directory == asked_ && requests_ != 0) {
        return;
    }
    if (waiting()) {
        // The watch before may be held by a mount that hangs: it is left to its thread.
        disconnect(watcher_, nullptr, this, nullptr);
        thread_->letGo(std::chrono::milliseconds(0));
        startThread();
    }
    asked_ = directory;
    const quint64 request = ++requests_;
    QMetaObject::invokeMethod(
        watcher_, [watcher = watcher_, directory, request] { watcher->follow(directory, request); },
        Qt::QueuedConnection);
}

}  // namespace tavenmori

#include "directory_watch.moc"
