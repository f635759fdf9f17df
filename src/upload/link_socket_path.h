#pragma once

#include <string>

namespace tavenmori {

// Where the link server listens: $QUORVEL_LINK_SOCKET when set, else $XDG_RUNTIME_DIR/quorvel/link.sock,
// else /tmp/quorvel-<uid>/link.sock.
std::string linkSocketPath();

}  // namespace tavenmori
