#include "machine_stalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace tavenmori::bench {

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kWakeEvery = kNanosecondsPerMillisecond;
// A later wake is a stall: well above the wake-up latency of a real-time thread on an idle core.
constexpr std::int64_t kLateBy = kNanosecondsPerMillisecond;

std::int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

timespec asTimespec(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

}  // namespace

MachineStalls::MachineStalls() : thread_([this] { watch(); }) {
    cpu_set_t core;
    CPU_ZERO(&core);
    CPU_SET(sched_getcpu(), &core);
    pthread_setaffinity_np(pthread_self(), sizeof core, &core);
    pthread_setaffinity_np(thread_.native_handle(), sizeof core, &core);
    sched_param priority{};
    priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
    realTime_ = pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &priority) == 0;
}

MachineStalls::~MachineStalls() {
    stop_ = true;
    thread_.join();
}

void MachineStalls::watch() {
    std::int64_t due = monotonicNow() + kWakeEvery;
    while (!stop_) {
        const timespec wake = asTimespec(due);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        const std::int64_t woke = monotonicNow();
        if (woke - due > kLateBy) {
            const std::lock_guard lock(mutex_);
            stalls_.emplace_back(due, woke);
        }
        due = std::max(due, woke) + kWakeEvery;
    }
}

std::int64_t MachineStalls::stalledWithin(std::int64_t from, std::int64_t to) const {
    const std::lock_guard lock(mutex_);
    std::int64_t stalled = 0;
    for (const auto& [began, ended] : stalls_) {
        stalled += std::max<std::int64_t>(0, std::min(to, ended) - std::max(from, began));
    }
    return stalled;
}

}  // namespace tavenmori::bench
