/*
 * Prints a benchmark figure as one line telling whether its value came in under the target, and
 * takes the median of a list of samples.
 */
#include "figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavenmori::bench {

bool report(const Figure& figure) {
    if (!figure.value) {
        std::printf("FIGURE %s: not measured (target under %.3g %s): MISSED\n", figure.name.c_str(),
                    figure.target, figure.unit.c_str());
        return false;
    }
    const double value = *figure.value;
    const bool met = value < figure.target;
    // The margin is the distance from the target as a percentage of it: 2.4 against 3 gives 20%
    // under.
    const double margin = std::abs(value - figure.target) / figure.target * 100.0;
    std::printf("FIGURE %s: %.3f %s (target under %.3g %s): %s, %.0f%% %s\n", figure.name.c_str(), value,
                figure.unit.c_str(), figure.target, figure.unit.c_str(), met ? "met" : "MISSED", margin,
                met ? "under" : "over");
    std::fflush(stdout);
    return met;
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Even counts average the two middle values: {1,2,3,4} gives 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace tavenmori::bench
