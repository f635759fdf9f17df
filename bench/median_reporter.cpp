/*
 * Extends the console reporter so that, besides printing, ReportRuns stores each repetition's wall
 * time per iteration, CPU time per iteration and counters under its benchmark name. The median
 * queries read that store and hand the values to bench::median, so they mean something only after
 * RunSpecifiedBenchmarks has returned.
 */
#include "median_reporter.h"

#include <unistd.h>

#include "figure.h"

namespace tavenmori::bench {

MedianReporter::MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Skips the aggregate rows the library adds for repetitions, runs that errored or were
        // skipped, and runs with no iterations, which would divide by zero.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
            continue;
        }
        Repetition repetition;
        // Accumulated time divided by iteration count: 0.9 s over 3 iterations gives 0.3 s.
        repetition.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        repetition.cpuSeconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        for (const auto& [name, counter] : run.counters) {
            repetition.counters[name] = counter.value;
        }
        repetitions_[run.run_name.function_name].push_back(std::move(repetition));
    }
}

std::optional<double> MedianReporter::medianSeconds(const std::string& benchmark) const {
    return median(benchmark, &Repetition::seconds);
}

std::optional<double> MedianReporter::medianCpuSeconds(const std::string& benchmark) const {
    return median(benchmark, &Repetition::cpuSeconds);
}

// The member pointer picks the field, so the wall-time and CPU-time queries share this lookup.
std::optional<double> MedianReporter::median(const std::string& benchmark, double Repetition::*field) const {
    const auto found = repetitions_.find(benchmark);
    if (found == repetitions_.end()) {
        return std::nullopt;
    }
    std::vector<double> values;
    for (const Repetition& repetition : found->second) {
        values.push_back(repetition.*field);
    }
    return bench::median(values);
}

std::optional<double> MedianReporter::medianCounter(const std::string& benchmark,
                                                    const std::string& counter) const {
    const auto found = repetitions_.find(benchmark);
    if (found == repetitions_.end()) {
        return std::nullopt;
    }
    std::vector<double> values;
    for (const Repetition& repetition : found->second) {
        // Repetitions without the counter are left out; if none has it, the median of no values is
        // nothing.
        if (const auto value = repetition.counters.find(counter); value != repetition.counters.end()) {
            values.push_back(value->second);
        }
    }
    return bench::median(values);
}

}  // namespace tavenmori::bench
