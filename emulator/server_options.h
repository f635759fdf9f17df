#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavenmori::emu {

// A connection that sends nothing for this long, unless it waits for an exchange's answer, is closed; a
// holder of the link so loses it, so that a silent client cannot keep everyone else out.
inline constexpr std::chrono::seconds kDefaultIdleTimeout{30};
inline constexpr std::chrono::seconds kMaxIdleTimeout{24 * 60 * 60};

struct ServerOptions {
    std::string socketPath;
    std::filesystem::path dataDir;
    std::size_t memoryBytes = 20001;  // the applet's free memory
    std::uint32_t baud = 0;           // 0: exchanges are not paced
    std::chrono::seconds idleTimeout = kDefaultIdleTimeout;
    // Fault injection.
    std::optional<std::size_t> dropAfterPackets;
    bool stall = false;
    std::optional<std::string> reply;
    // Holds each store this long once the image is whole, as a slow device would.
    std::chrono::milliseconds storeDelay{0};

    bool help = false;
    bool version = false;
};

struct OptionsError {
    std::string message;
};

inline constexpr std::size_t kMaxMemoryBytes = 65535;  // an announce carries a 16-bit length
inline constexpr std::uint32_t kMaxBaud = 100'000'000;
inline constexpr std::chrono::milliseconds kMaxStoreDelay{10 * 60 * 1000};

// Parses the arguments after the program name. Defaults: the link socket path of the environment and
// $XDG_DATA_HOME/quorvel-emu, else ~/.local/share/quorvel-emu, home being $HOME or else the user's
// account's (only absolute paths count); with none of them, --data-dir is needed.
Result<ServerOptions, OptionsError> parseServerOptions(std::span<const std::string_view> arguments);

std::string_view usageText();

}  // namespace tavenmori::emu
