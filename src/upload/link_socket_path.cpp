/*
 * An empty variable counts as unset, so an empty QUORVEL_LINK_SOCKET falls through to the runtime
 * directory; the /tmp fallback is named by the real user id from getuid.
 */
#include "upload/link_socket_path.h"

#include <unistd.h>

#include "system/environment.h"

namespace tavenmori {

std::string linkSocketPath() {
    if (std::string configured = system::environmentVariable("QUORVEL_LINK_SOCKET"); !configured.empty()) {
        return configured;
    }
    if (std::string runtime = system::environmentVariable("XDG_RUNTIME_DIR"); !runtime.empty()) {
        return runtime + "/quorvel/link.sock";
    }
    return "/tmp/quorvel-" + std::to_string(::getuid()) + "/link.sock";
}

}  // namespace tavenmori
