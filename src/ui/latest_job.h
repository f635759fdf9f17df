#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdint>
#include <functional>
#include <utility>

namespace tavenmori {

// Runs jobs off the window's thread, of which only the latest is wanted: starting one supersedes the one
// before it, whose result, if it still comes, is dropped. The result is handed over on the owner's thread.
// The owner keeps this as a member, so that neither outlives the other.
template <typename T>
class LatestJob {
  public:
    using Job = std::function<T()>;
    using Done = std::function<void(T)>;

    explicit LatestJob(QObject* owner) : owner_(owner) {}
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    void start(Job job, Done done) {
        const std::uint64_t generation = ++generation_;
        // A child of the owner: when the owner goes, so does the watcher, and a job still running hands
        // its result to no one.
        auto* watcher = new QFutureWatcher<T>(owner_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner_,
                         [this, watcher, generation, done = std::move(done)] {
                             watcher->deleteLater();
                             if (generation == generation_) {
                                 done(watcher->result());
                             }
                         });
        watcher->setFuture(QtConcurrent::run(std::move(job)));
    }

  private:
    QObject* owner_;
    std::uint64_t generation_ = 0;
};

}  // namespace tavenmori
