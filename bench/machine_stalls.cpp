/*
 * Finds when the machine's cores stood still. One watcher thread per usable CPU is pinned to that
 * CPU and raised to SCHED_FIFO where the process may. Each sleeps to absolute deadlines a
 * millisecond apart and records every wake more than a millisecond late as a (due, woke) pair in
 * its core's list, under that core's mutex. stalledWithin clips these pairs to a window, merges
 * them across the asked cores and sums them. The destructor raises stop_ and joins every thread,
 * and each thread notices at its next wake.
 */
#include "machine_stalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace tavenmori::bench {

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kWakeEvery = kNanosecondsPerMillisecond;
// A later wake is a stall: well above the wake-up latency of a real-time thread.
constexpr std::int64_t kLateBy = kNanosecondsPerMillisecond;

timespec asTimespec(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

}  // namespace

std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

MachineStalls::MachineStalls() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &usable)) {
            continue;
        }
        // cores_ is indexed by CPU number, so CPUs outside the affinity mask leave null slots:
        // usable CPUs 0 and 2 give three slots with slot 1 empty.
        if (cores_.size() <= static_cast<std::size_t>(cpu)) {
            cores_.resize(static_cast<std::size_t>(cpu) + 1);
        }
        auto core = std::make_unique<Core>();
        // The thread holds a pointer to the heap Core, which does not move when cores_ grows, so
        // the pointer stays valid.
        core->thread = std::thread([this, watched = core.get()] { watch(*watched); });
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(core->thread.native_handle(), sizeof one, &one);
        sched_param priority{};
        priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // realTime_ stays true only if every watcher thread got SCHED_FIFO.
        realTime_ =
            pthread_setschedparam(core->thread.native_handle(), SCHED_FIFO, &priority) == 0 && realTime_;
        cores_[static_cast<std::size_t>(cpu)] = std::move(core);
    }
}

MachineStalls::~MachineStalls() {
    stop_ = true;
    for (const auto& core : cores_) {
        if (core) {
            core->thread.join();
        }
    }
}

void MachineStalls::watch(Core& core) {
    std::int64_t due = monotonicNanoseconds() + kWakeEvery;
    while (!stop_) {
        const timespec wake = asTimespec(due);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        const std::int64_t woke = monotonicNanoseconds();
        if (woke - due > kLateBy) {
            const std::lock_guard lock(core.mutex);
            core.stalls.emplace_back(due, woke);
        }
        // The next deadline counts from the actual wake, so one long stall gives one record rather
        // than a run of already-past deadlines, each reported late.
        due = std::max(due, woke) + kWakeEvery;
    }
}

std::int64_t MachineStalls::stalledWithin(std::initializer_list<int> cores, std::int64_t from,
                                          std::int64_t to) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> within;
    for (const int core : cores) {
        if (core < 0 || static_cast<std::size_t>(core) >= cores_.size() ||
            !cores_[static_cast<std::size_t>(core)]) {
            continue;
        }
        const Core& watched = *cores_[static_cast<std::size_t>(core)];
        const std::lock_guard lock(watched.mutex);
        for (const auto& [began, ended] : watched.stalls) {
            if (std::min(to, ended) > std::max(from, began)) {
                within.emplace_back(std::max(from, began), std::min(to, ended));
            }
        }
    }
    std::sort(within.begin(), within.end());
    std::int64_t stalled = 0;
    std::int64_t counted = from;
    // Sweeps the intervals sorted by start, where counted is the end of what has been summed so
    // far. For example, [10, 30] and [20, 40] add 20, then 40 − 30 = 10, so 30 in all.
    for (const auto& [began, ended] : within) {
        stalled += std::max<std::int64_t>(0, ended - std::max(began, counted));
        counted = std::max(counted, ended);
    }
    return stalled;
}

}  // namespace tavenmori::bench
