#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tavenmori {

// Why the link failed, as codes and the values that go with them; the words for the user are made above
// the link.
struct LinkProblem {
    enum class Code {
        // Connecting.
        CannotConnect,          // error: connect's errno (nothing listens, no socket, no permission)
        PeerUnchecked,          // error: the peer's credentials could not be read
        PeerAnotherUser,        // user: the server runs as another user
        DirectoryUnchecked,     // error: the socket's directory could not be looked at
        DirectoryIsLink,        // the socket's directory is a link or not a directory
        DirectoryAnotherOwner,  // user: the socket's directory belongs to another user
        DirectoryWritableByOthers,
        ServerFull,       // text: the server refused, as it serves as many clients as it can
        VersionRefused,   // text: the server refused our protocol version
        Refused,          // text: the server refused for another reason
        VersionMismatch,  // ourVersion, theirVersion: the server welcomed with another version
        // Connecting or exchanging.
        SilenceBound,      // bound: the server said nothing that advanced the exchange for this long
        ExchangeBound,     // bound: the exchange outlasted the time it is given at the slowest line
        ConnectionLost,    // the server closed the connection or died
        ServerViolation,   // the server sent a frame outside the protocol
        ExchangeTooLarge,  // this program assembled an exchange larger than the protocol carries
    };

    Code code = Code::CannotConnect;
    int error = 0;
    std::uint32_t user = 0;
    std::string text{};
    std::chrono::milliseconds bound{0};
    std::uint16_t ourVersion = 0;
    std::uint16_t theirVersion = 0;

    bool operator==(const LinkProblem&) const = default;
};

}  // namespace tavenmori
