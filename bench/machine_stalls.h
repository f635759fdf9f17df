#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavenmori::bench {

// CLOCK_MONOTONIC in nanoseconds: the clock the stalls are told in.
std::int64_t monotonicNanoseconds();

// The times each core of the machine stood still, seen by a thread on that core that asks to wake every
// millisecond and does nothing else. On a virtual machine whose host stops its cores now and then, a
// window's block that such a stop falls into is not the window's own work: the guest charges it to whatever
// thread the core ran, even as CPU time.
//
// The watching threads run at the highest real-time priority when the process may (root, or an rtprio
// limit), so that nothing but the core stopping delays them; otherwise at normal priority, where any busy
// thread on the core also delays them and their stalls say little.
class MachineStalls {
  public:
    MachineStalls();
    ~MachineStalls();
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    bool realTime() const { return realTime_; }

    // Nanoseconds of [from, to] (CLOCK_MONOTONIC) during which the watching thread of any of `cores` woke
    // late by over a millisecond; a time two of them stood still counts once.
    std::int64_t stalledWithin(std::initializer_list<int> cores, std::int64_t from, std::int64_t to) const;

  private:
    struct Core {
        mutable std::mutex mutex;
        std::vector<std::pair<std::int64_t, std::int64_t>> stalls;  // when a wake was due, when it came
        std::thread thread;
    };
    void watch(Core& core);

    std::vector<std::unique_ptr<Core>> cores_;
    std::atomic<bool> stop_{false};
    bool realTime_ = true;
};

}  // namespace tavenmori::bench
