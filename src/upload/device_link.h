#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "upload/link_library_problem.h"
#include "upload/link_problem.h"

namespace tavenmori {

// The handle of the main window as the link takes it: 32 bits.
using WindowHandle = std::int32_t;

inline constexpr std::size_t kReplyBufferBytes = 256;

// What GetServerStatus returns. 0 while an exchange runs; once it has ended, exactly one value means
// that it completed and every other value names a failure.
namespace link_status {
inline constexpr std::int32_t kRunning = 0;
inline constexpr std::int32_t kCompleted = 1;
inline constexpr std::int32_t kNoAnswer = 2;         // the server stayed silent past the bound
inline constexpr std::int32_t kConnectionLost = 3;   // the server closed the connection or died
inline constexpr std::int32_t kProtocolError = 4;    // a frame that does not follow the protocol
inline constexpr std::int32_t kRefusedByApplet = 5;  // the applet refused the exchange
inline constexpr std::int32_t kNotConnected = 6;     // an exchange asked for without a connection
}  // namespace link_status

// How far an exchange has got: the bytes the device has taken of the bytes it carries.
struct ExchangeProgress {
    std::size_t received = 0;
    std::size_t total = 0;

    bool operator==(const ExchangeProgress&) const = default;
};

// The device link: the operations through which an upload reaches the timetable applet on the device.
// Texts are zero-terminated CP932 strings. Every call returns before the next one is made.
class DeviceLink {
  public:
    virtual ~DeviceLink() = default;

    // 0 when the connection fails, anything else on success.
    virtual std::int16_t ConnectServer() = 0;
    // -1 when the link is already in use.
    virtual std::int16_t GetCommunicationState() = 0;
    virtual void SetJob(WindowHandle window, const char* statusText, const char* titleText,
                        std::int16_t flag) = 0;
    virtual void SetCommunicationState(std::int16_t state) = 0;
    virtual void InitializeServer() = 0;
    virtual void BeginCommToApplet(const char* appletId) = 0;
    // Append a byte or a 16-bit value to the packet being assembled.
    virtual void Send_1byteHexNumData(std::int16_t mode, std::uint8_t value) = 0;
    virtual void Send_2byteHexNumData(std::int16_t mode, std::int16_t value) = 0;
    // Closes the packet being assembled.
    virtual void PackData() = 0;
    virtual void SetReceiveMode(std::int16_t mode, const char* text) = 0;
    // Starts the exchange of the packets assembled since BeginCommToApplet.
    virtual void StartCommunication() = 0;
    // link_status::kRunning while the exchange runs, another value once it has ended.
    virtual std::int32_t GetServerStatus() = 0;
    virtual void EndCommToApplet() = 0;
    // Fills the buffer with the applet's reply as zero-terminated text.
    virtual void Get_SWData(char (&reply)[kReplyBufferBytes]) = 0;
    virtual void DisConnectServer() = 0;

    // Why the last ConnectServer or exchange failed, when the link can tell; nothing otherwise.
    virtual std::optional<LinkProblem> problem() const { return std::nullopt; }
    // Where the link looks for its server, as the user can find it (a socket's path); empty when it cannot
    // tell.
    virtual std::string endpoint() const { return {}; }
    // How far the running exchange has got, when the link can tell; nothing otherwise.
    virtual std::optional<ExchangeProgress> exchangeProgress() const { return std::nullopt; }
    // Why the last ConnectServer could not load the link's library, for a link that is one; nothing
    // otherwise.
    virtual std::optional<LinkLibraryProblem> libraryProblem() const { return std::nullopt; }
};

}  // namespace tavenmori
