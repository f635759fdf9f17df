#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "ui/shared/job_pool.h"

namespace tavenmori {

// Runs jobs on a pool of the window's own, of which only the latest is wanted: starting one supersedes the
// one before it. A superseded job that has not started never starts; one that runs is told to stop through
// its stop token, and its result is dropped. The result is handed over on the thread that made this object,
// which never waits for a job: one stuck in a system call is left behind, and at most kMaxRunning jobs run
// at once, so that work stays bounded however often jobs are started.
template <typename T>
class LatestJob {
  public:
    // The job, safe on any thread; it may give up early once its token says stop.
    using Job = std::function<T(std::stop_token)>;
    using Done = std::function<void(T)>;
    // What an exception escaping the job said.
    using Failed = std::function<void(const QString& what)>;

    static constexpr int kMaxRunning = 4;

    explicit LatestJob(JobPool& pool = JobPool::shared()) : pool_(pool), shared_(std::make_shared<Shared>()) {
        shared_->context = &context_;
    }
    ~LatestJob() {
        const std::lock_guard lock(shared_->mutex);
        shared_->context = nullptr;
        shared_->latest.request_stop();
        shared_->pending.reset();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    template <typename F>
    void start(F job, Done done, Failed failed = {}) {
        done_ = std::move(done);
        failed_ = std::move(failed);
        Job stoppable;
        if constexpr (std::is_invocable_v<F, std::stop_token>) {
            stoppable = std::move(job);
        } else {
            stoppable = [job = std::move(job)](std::stop_token) { return job(); };
        }
        const std::lock_guard lock(shared_->mutex);
        shared_->latest.request_stop();
        shared_->latest = std::stop_source();
        shared_->pending = Pending{std::move(stoppable), ++shared_->generation, shared_->latest.get_token()};
        if (shared_->running < kMaxRunning) {
            ++shared_->running;
            pool_.post([shared = shared_] { serve(*shared); });
        }
    }

    // Whether a job started last has not handed over its result yet.
    bool busy() const {
        const std::lock_guard lock(shared_->mutex);
        return shared_->generation != delivered_;
    }

  private:
    struct Pending {
        Job job;
        std::uint64_t generation;
        std::stop_token stop;
    };
    struct Shared {
        mutable std::mutex mutex;
        QObject* context = nullptr;  // none once the LatestJob has gone
        std::uint64_t generation = 0;
        int running = 0;
        std::stop_source latest;
        std::optional<Pending> pending;
    };

    // On a pool thread: runs the pending job, as long as there is one.
    static void serve(Shared& shared) {
        std::unique_lock lock(shared.mutex);
        while (shared.pending) {
            Pending pending = std::move(*shared.pending);
            shared.pending.reset();
            lock.unlock();
            std::optional<T> result;
            QString failure;
            try {
                result.emplace(pending.job(pending.stop));
            } catch (const std::exception& error) {
                failure = QString::fromLocal8Bit(error.what());
            } catch (...) {
                failure = QStringLiteral("unknown exception");
            }
            lock.lock();
            if (shared.context != nullptr && !pending.stop.stop_requested()) {
                // Posted under the lock, so the context cannot go meanwhile; it drops the event if it goes
                // before the event is handled.
                QMetaObject::invokeMethod(
                    shared.context,
                    [context = shared.context, generation = pending.generation, result = std::move(result),
                     failure]() mutable {
                        static_cast<Context*>(context)->owner->deliver(generation, std::move(result),
                                                                       failure);
                    },
                    Qt::QueuedConnection);
            }
        }
        --shared.running;
    }

    void deliver(std::uint64_t generation, std::optional<T> result, const QString& failure) {
        {
            const std::lock_guard lock(shared_->mutex);
            if (generation != shared_->generation) {
                return;
            }
            delivered_ = generation;
        }
        if (result) {
            done_(std::move(*result));
        } else if (failed_) {
            failed_(failure);
        }
    }

    struct Context : QObject {
        explicit Context(LatestJob* job) : owner(job) {}
        LatestJob* owner;
    };

    JobPool& pool_;
    std::shared_ptr<Shared> shared_;
    Context context_{this};
    Done done_;
    Failed failed_;
    std::uint64_t delivered_ = 0;
};

}  // namespace tavenmori
