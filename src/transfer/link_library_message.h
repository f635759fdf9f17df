#pragma once

#include <string>

#include "upload/link_library_problem.h"

namespace tavenmori {

// The detail of the connection failure when the device link library could not be loaded: which library,
// why, and what to do.
std::string linkLibraryProblemDetail(const LinkLibraryProblem& problem);

}  // namespace tavenmori
