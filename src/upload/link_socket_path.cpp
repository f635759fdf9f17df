#include "upload/link_socket_path.h"

#include <unistd.h>

#include <cstdlib>

namespace tavenmori {

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
}  // namespace

std::string linkSocketPath() {
    if (std::string configured = environment("QUORVEL_LINK_SOCKET"); !configured.empty()) {
        return configured;
    }
    if (std::string runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty()) {
        return runtime + "/quorvel/link.sock";
    }
    return "/tmp/quorvel-" + std::to_string(::getuid()) + "/link.sock";
}

}  // namespace tavenmori
