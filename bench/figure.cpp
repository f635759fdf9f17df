#include "figure.h"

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
    const double margin = std::abs(value - figure.target) / figure.target * 100.0;
    std::printf("FIGURE %s: %.3f %s (target under %.3g %s): %s, %.0f%% %s\n", figure.name.c_str(), value,
                figure.unit.c_str(), figure.target, figure.unit.c_str(), met ? "met" : "MISSED", margin,
                met ? "under" : "over");
    std::fflush(stdout);
    return met;
}

}  // namespace tavenmori::bench
