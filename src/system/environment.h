#pragma once

#include <string>

namespace tavenmori::system {

// The value of the environment variable `name`; empty when it is not set.
std::string environmentVariable(const char* name);

}  // namespace tavenmori::system
