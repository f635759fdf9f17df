#include "server_options.h"

#include <charconv>
#include <cstdlib>

#include "upload/link_protocol.h"
#include "upload/link_socket_path.h"

namespace tavenmori::emu {

namespace {

constexpr std::string_view kUsage =
    "Usage: quorvel-emu [OPTION]...\n"
    "The link server with an emulated Quorvel device and its timetable applet.\n"
    "\n"
    "  --socket PATH             listen on PATH (default: $QUORVEL_LINK_SOCKET, else\n"
    "                            $XDG_RUNTIME_DIR/quorvel/link.sock, else /tmp/quorvel-<uid>/link.sock)\n"
    "  --data-dir DIR            keep timetable.bin in DIR (default: $XDG_DATA_HOME/quorvel-emu,\n"
    "                            else ~/.local/share/quorvel-emu)\n"
    "  --memory BYTES            the applet's free memory, 1 to 65535 (default: 20001)\n"
    "  --baud N                  pace each exchange as a serial line of N baud would\n"
    "  --drop-after-packets N    close the connection after N data packets of an image\n"
    "  --stall                   never answer an exchange\n"
    "  --reply TEXT              answer every exchange with TEXT and keep nothing\n"
    "  --help                    show this help\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, 2 for bad options, 3 when a link server already\n"
    "listens on the socket, 1 for any other failure.\n";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::filesystem::path defaultDataDir() {
    if (const std::string data = environment("XDG_DATA_HOME"); !data.empty()) {
        return std::filesystem::path(data) / "quorvel-emu";
    }
    return std::filesystem::path(environment("HOME")) / ".local/share/quorvel-emu";
}

std::optional<std::uint64_t> number(std::string_view text, std::uint64_t lowest, std::uint64_t highest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

Result<ServerOptions, OptionsError> parseServerOptions(std::span<const std::string_view> arguments) {
    ServerOptions options;
    options.socketPath = linkSocketPath();
    options.dataDir = defaultDataDir();

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        std::optional<std::string_view> inlineValue;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        const auto bad = [&](std::string_view what) {
            return Failure{OptionsError{std::string(name) + ": " + std::string(what)}};
        };

        if ((name == "--help" || name == "--stall") && inlineValue) {
            return bad("takes no value");
        }
        if (name == "--help") {
            options.help = true;
        } else if (name == "--stall") {
            options.stall = true;
        } else if (name == "--socket") {
            const auto path = value();
            if (!path || path->empty()) {
                return bad("needs a path");
            }
            options.socketPath = std::string(*path);
        } else if (name == "--data-dir") {
            const auto dir = value();
            if (!dir || dir->empty()) {
                return bad("needs a directory");
            }
            options.dataDir = std::filesystem::path(*dir);
        } else if (name == "--memory") {
            const auto text = value();
            const auto bytes = text ? number(*text, 1, kMaxMemoryBytes) : std::nullopt;
            if (!bytes) {
                return bad("needs a number of bytes from 1 to 65535");
            }
            options.memoryBytes = *bytes;
        } else if (name == "--baud") {
            const auto text = value();
            const auto baud = text ? number(*text, 1, 100'000'000) : std::nullopt;
            if (!baud) {
                return bad("needs a speed from 1 to 100000000");
            }
            options.baud = static_cast<std::uint32_t>(*baud);
        } else if (name == "--drop-after-packets") {
            const auto text = value();
            const auto count = text ? number(*text, 1, link_protocol::kMaxPackets) : std::nullopt;
            if (!count) {
                return bad("needs a number of packets from 1 to 512");
            }
            options.dropAfterPackets = *count;
        } else if (name == "--reply") {
            const auto text = value();
            if (!text || text->size() > link_protocol::kMaxTextBytes) {
                return bad("needs a text of at most 255 bytes");
            }
            options.reply = std::string(*text);
        } else {
            return Failure{OptionsError{"unknown option: " + std::string(arguments[i])}};
        }
    }
    return options;
}

std::string_view usageText() {
    return kUsage;
}

}  // namespace tavenmori::emu
