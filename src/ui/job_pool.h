#pragma once

#include <functional>

namespace tavenmori {

// The window's own threads for work that must not hold up the window's thread. Unlike Qt's pools, nothing
// ever waits for them: a job stuck in a system call (a hung network mount) keeps its thread, and neither
// closing the window nor the process's exit waits for it. A job that finds no idle thread gets a new
// one, so a stuck job never holds back the next; threads left idle for a while end.
class JobPool {
  public:
    // The pool of this process's window. It lives until the process ends.
    static JobPool& shared();

    // Runs `job` on one of the pool's threads. The job must not throw.
    void post(std::function<void()> job);

    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

  private:
    JobPool() = default;
    struct State;
    State* state_ = nullptr;
};

}  // namespace tavenmori
