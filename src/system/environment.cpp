/*
 * Reads one environment variable, giving an empty string when it is unset.
 */
#include "system/environment.h"

#include <cstdlib>

namespace tavenmori::system {

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace tavenmori::system
