/*
 * Turns an errno value into its text through std::system_category.
 */
#include "system/error_text.h"

#include <system_error>

namespace tavenmori::system {

std::string errorText(int error) {
    return std::system_category().message(error);
}

}  // namespace tavenmori::system
