#pragma once

#include <string>

namespace tavenmori::system {

// What an errno value means, in the C library's words ("No such file or directory").
std::string errorText(int error);

}  // namespace tavenmori::system
