#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavenmori::bench {

// The times when the core that the constructing thread runs on stood still, seen by a thread on the same
// core that asks to wake every millisecond and does nothing else. On a virtual machine whose host stops
// its cores now and then, a window's block that such a stop falls into is not the window's own work: the
// host charges it to whatever thread the core ran, even as CPU time.
//
// Both threads are kept on that core. The watching thread runs at the highest real-time priority when the
// process may (root, or an rtprio limit), so that nothing but the core stopping delays it; otherwise at
// normal priority, where the constructing thread's own work also delays it and its stalls say little.
class MachineStalls {
  public:
    MachineStalls();
    ~MachineStalls();
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    bool realTime() const { return realTime_; }

    // Nanoseconds of [from, to] (CLOCK_MONOTONIC) during which the thread woke late by over a millisecond.
    std::int64_t stalledWithin(std::int64_t from, std::int64_t to) const;

  private:
    void watch();

    mutable std::mutex mutex_;
    std::vector<std::pair<std::int64_t, std::int64_t>> stalls_;  // when a wake was due, when it came
    std::atomic<bool> stop_{false};
    bool realTime_ = false;
    std::thread thread_;
};

}  // namespace tavenmori::bench
