#pragma once

#include <chrono>
#include <functional>

namespace tavenmori {

// Threads of the window's own for work that must not hold up the window's thread. Unlike Qt's pools,
// nothing ever waits for them: a job stuck in a system call (a hung network mount) keeps its thread, and
// neither closing the window nor the process's exit waits for it. A pool lives until the process ends.
class JobPool {
  public:
    // The pool of this process's windows: a job that finds no idle thread gets a new one, so a stuck job
    // never holds back the next; threads left idle for a while end. Its threads yield a shared core to the
    // window's thread: they run at a lower priority (a higher nice value).
    static JobPool& shared();

    // At most `maxThreads` threads, each ending after `idleLife` without a job (never, when zero), each
    // `niceness` steps nicer than the thread that started it.
    JobPool(int maxThreads, std::chrono::seconds idleLife, int niceness = 0);
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Runs `job` on one of the pool's threads, in the order posted once threads are all busy. The job must
    // not throw.
    void post(std::function<void()> job);

  private:
    ~JobPool() = default;
    struct State;
    State* state_;
};

}  // namespace tavenmori
