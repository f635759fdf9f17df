#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavenmori::bench {

// Prints the runs as the console reporter does and keeps every repetition, so that a program can set
// the medians of several benchmarks side by side once they have all run.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: a reporter given to RunSpecifiedBenchmarks ignores --benchmark_color.
    MedianReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // The median over the repetitions of a benchmark (named as registered) of its wall time per
    // iteration in seconds, of its CPU time per iteration, or of one of its counters.
    std::optional<double> medianSeconds(const std::string& benchmark) const;
    std::optional<double> medianCpuSeconds(const std::string& benchmark) const;
    std::optional<double> medianCounter(const std::string& benchmark, const std::string& counter) const;

  private:
    struct Repetition {
        double seconds = 0;
        double cpuSeconds = 0;
        std::map<std::string, double> counters;
    };
    std::optional<double> median(const std::string& benchmark, double Repetition::*field) const;

    std::map<std::string, std::vector<Repetition>> repetitions_;
};

}  // namespace tavenmori::bench
