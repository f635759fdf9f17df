#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavenmori::bench {

// One measured figure against the target it must stay under.
struct Figure {
    std::string name;
    std::optional<double> value;  // nothing when the measurement failed
    double target = 0;
    std::string unit;
};

// Prints «FIGURE name: value unit (target under T unit): met, 40% under» or «... MISSED, 12% over»
// (the line bench/run-benchmarks gathers), and tells whether the target was met.
bool report(const Figure& figure);

// The middle value, or the mean of the two middle ones; nothing for no values.
std::optional<double> median(std::vector<double> values);

}  // namespace tavenmori::bench
