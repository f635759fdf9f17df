/*
 * Runs posted jobs on detached threads that share one mutex-guarded queue. post appends a job and
 * wakes a waiting thread if enough are waiting, or else starts a new one. Each thread's serve loop
 * pops jobs from the front until it has waited kIdleThreadLife with none, then returns.
 */
#include "ui/job_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavenmori {

namespace {

constexpr std::chrono::seconds kIdleThreadLife{30};

}  // namespace

struct JobPool::State {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    int idle = 0;

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            const bool gotOne = posted.wait_for(lock, kIdleThreadLife, [this] { return !jobs.empty(); });
            --idle;
            if (!gotOne) {
                return;
            }
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
};

JobPool& JobPool::shared() {
    // Never destroyed: threads stuck in a system call may still use it while the process exits.
    static JobPool* const pool = [] {
        auto* made = new JobPool;
        made->state_ = new State;
        return made;
    }();
    return *pool;
}

void JobPool::post(std::function<void()> job) {
    State& state = *state_;
    const std::lock_guard lock(state.mutex);
    state.jobs.push_back(std::move(job));
    // Each waiting thread counts once. With 2 idle and 2 queued, one thread is woken; a third
    // queued job starts a new thread instead.
    if (state.idle >= static_cast<int>(state.jobs.size())) {
        state.posted.notify_one();
        return;
    }
    // Detached: the process never waits for its pool.
    std::thread([&state] { state.serve(); }).detach();
}

}  // namespace tavenmori
