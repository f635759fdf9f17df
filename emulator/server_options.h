#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavenmori::emu {

struct ServerOptions {
    std::string socketPath;
    std::filesystem::path dataDir;
    std::size_t memoryBytes = 20001;  // the applet's free memory
    std::uint32_t baud = 0;           // 0: exchanges are not paced
    // Fault injection.
    std::optional<std::size_t> dropAfterPackets;
    bool stall = false;
    std::optional<std::string> reply;

    bool help = false;
};

struct OptionsError {
    std::string message;
};

inline constexpr std::size_t kMaxMemoryBytes = 65535;  // an announce carries a 16-bit length
inline constexpr std::uint32_t kMaxBaud = 100'000'000;

// Parses the arguments after the program name. Defaults: the link socket path of the environment and
// $XDG_DATA_HOME/quorvel-emu (else ~/.local/share/quorvel-emu).
Result<ServerOptions, OptionsError> parseServerOptions(std::span<const std::string_view> arguments);

std::string_view usageText();

}  // namespace tavenmori::emu
