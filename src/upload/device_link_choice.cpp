/*
 * Picks the device link by precedence: the given library path, then a non-empty environment
 * variable, then the built-in socket link.
 */
#include "upload/device_link_choice.h"

#include "system/environment.h"
#include "upload/library_device_link.h"
#include "upload/socket_device_link.h"

namespace tavenmori {

std::unique_ptr<DeviceLink> chooseDeviceLink(const std::optional<std::string>& libraryOption) {
    if (libraryOption) {
        return std::make_unique<LibraryDeviceLink>(*libraryOption);
    }
    if (std::string library = system::environmentVariable(kLinkLibraryVariable); !library.empty()) {
        return std::make_unique<LibraryDeviceLink>(std::move(library));
    }
    return std::make_unique<SocketDeviceLink>();
}

}  // namespace tavenmori
