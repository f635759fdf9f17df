#include "conversion/read_error.h"

namespace tavenmori {

std::string describe(const ReadError& error) {
    if (error.line == 0) {
        return error.path + ": " + error.reason;
    }
    return error.path + ":" + std::to_string(error.line) + ": " + error.reason;
}

}  // namespace tavenmori
