#pragma once

#include <memory>
#include <optional>
#include <string>

#include "upload/device_link.h"

namespace tavenmori {

inline constexpr char kLinkLibraryVariable[] = "QUORVEL_LINK_LIBRARY";

// The device link a program sends through: the library at `libraryOption` when one was given
// (--link-library), else the library named by $QUORVEL_LINK_LIBRARY when it is set and not empty, else
// the built-in socket link. A library is not loaded here but when the first transfer connects.
std::unique_ptr<DeviceLink> chooseDeviceLink(const std::optional<std::string>& libraryOption);

}  // namespace tavenmori
