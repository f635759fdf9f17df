#pragma once

#include <cstddef>
#include <string>

namespace tavenmori {

// «20,001»: digits grouped by three, as Japanese texts write counts. Every count a person reads, in the
// window, its message boxes and the command line, is written this way.
inline std::string groupedCount(std::size_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

}  // namespace tavenmori
