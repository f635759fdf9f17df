#include "ui/shared/job_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace tavenmori {

namespace {

constexpr std::chrono::seconds kSharedIdleThreadLife{30};
// Listings and list checks take whole cores for a while (10,000 files read and measured): the window's
// thread must still get a core at once when both are taken. A weight a third of the window thread's.
constexpr int kSharedNiceness = 5;

// On Linux a nice value is the calling thread's alone.
void beNicer(int niceness) {
    if (niceness == 0) {
        return;
    }
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0) {
        // A thread that cannot be made nicer runs as it is.
        setpriority(PRIO_PROCESS, self, current + niceness);
    }
}

}  // namespace

struct JobPool::State {
    int maxThreads;
    std::chrono::seconds idleLife;
    int niceness;
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    int threads = 0;
    int idle = 0;

    void serve() {
        beNicer(niceness);
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            const auto hasJob = [this] { return !jobs.empty(); };
            bool gotOne = true;
            if (idleLife.count() == 0) {
                posted.wait(lock, hasJob);
            } else {
                gotOne = posted.wait_for(lock, idleLife, hasJob);
            }
            --idle;
            if (!gotOne) {
                --threads;
                return;
            }
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }
};

JobPool::JobPool(int maxThreads, std::chrono::seconds idleLife, int niceness)
    // Never freed: threads stuck in a system call may still use it while the process exits.
    : state_(new State{maxThreads, idleLife, niceness, {}, {}, {}}) {}

JobPool& JobPool::shared() {
    static JobPool* const pool =
        new JobPool(std::numeric_limits<int>::max(), kSharedIdleThreadLife, kSharedNiceness);
    return *pool;
}

void JobPool::post(std::function<void()> job) {
    State& state = *state_;
    const std::lock_guard lock(state.mutex);
    state.jobs.push_back(std::move(job));
    if (state.idle >= static_cast<int>(state.jobs.size()) || state.threads >= state.maxThreads) {
        state.posted.notify_one();
        return;
    }
    ++state.threads;
    // Detached: the process never waits for its pools.
    std::thread([&state] { state.serve(); }).detach();
}

}  // namespace tavenmori
