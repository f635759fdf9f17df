/*
 * Turns the arguments after the program name into ServerOptions, starting from the defaults and
 * the environment's link socket path. One table of option definitions both builds the getopt_long
 * list and, through the value getopt_long returns, leads back to the definition whose value apply
 * checks and stores. Every failure is an OptionsError naming the option and repeating that
 * definition's needs text. After the scan, any argument left over is refused. Unless --data-dir,
 * --help or --version was given, the data directory falls back to XDG_DATA_HOME, then to the home
 * directory.
 */
#include "server_options.h"

#include <getopt.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "system/environment.h"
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
    "  --idle-timeout SECONDS    close a connection that sends nothing for SECONDS, freeing the\n"
    "                            link it holds (default: 30)\n"
    "  --drop-after-packets N    close the connection after N data packets of an image\n"
    "  --stall                   never answer an exchange\n"
    "  --reply TEXT              answer every exchange with TEXT and keep nothing\n"
    "  --store-delay MS          take MS milliseconds to store each image once it is whole\n"
    "  --help                    show this help\n"
    "  --version                 print the version and exit\n"
    "\n"
    "Both directories must belong to you and be writable by you alone; missing ones are made so.\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, 2 for bad options, 3 when a link server already\n"
    "listens on the socket, 1 for any other failure.\n";

// Only an absolute path is taken from the environment: a relative one would depend on where the server
// happens to be started.
std::optional<std::filesystem::path> absolutePath(const std::string& text) {
    // An empty text or one not starting with a slash gives nothing, so each caller falls through
    // to its next choice; "data" or "~/x" are refused just as "" is.
    if (text.empty() || text.front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(text);
}

// $HOME when it is absolute, else the home in the effective user's password entry; a missing entry
// or a relative home gives nothing.
std::optional<std::filesystem::path> homeDirectory() {
    if (auto home = absolutePath(system::environmentVariable("HOME"))) {
        return home;
    }
    const passwd* account = ::getpwuid(::geteuid());
    return account != nullptr ? absolutePath(account->pw_dir) : std::nullopt;
}

// Tries $XDG_DATA_HOME/quorvel-emu, then <home>/.local/share/quorvel-emu; nothing when neither is
// absolute, which parseServerOptions reports as an error unless --data-dir was given.
std::optional<std::filesystem::path> defaultDataDir() {
    if (auto data = absolutePath(system::environmentVariable("XDG_DATA_HOME"))) {
        return *data / "quorvel-emu";
    }
    if (auto home = homeDirectory()) {
        return *home / ".local/share/quorvel-emu";
    }
    return std::nullopt;
}

// The whole text must be an unsigned decimal within [lowest, highest]: from_chars refuses a sign,
// a leading space and overflow, and the end check refuses trailing characters. With 1 to 65535,
// "20001" gives 20001, while "0", "65536" and "12k" all give nothing.
std::optional<std::uint64_t> number(std::string_view text, std::uint64_t lowest, std::uint64_t highest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The order matters: each option's getopt value is kFirstOptionValue plus its position here, so
// Socket is 256 and Version is 266.
enum class Option {
    Socket,
    DataDir,
    Memory,
    Baud,
    IdleTimeout,
    DropAfterPackets,
    Stall,
    Reply,
    StoreDelay,
    Help,
    Version
};

// getopt_long gives each option back as this value plus its Option, above every short option's character.
constexpr int kFirstOptionValue = 256;

// One row per long option; takesValue decides required_argument or no_argument for getopt_long.
struct OptionDefinition {
    Option option;
    const char* name;
    bool takesValue;
    // What the option needs, said when its value is missing or wrong.
    std::string needs;
};

// Built once on first use; the needs texts are made from the limit constants, so a changed limit
// changes its message too.
const std::vector<OptionDefinition>& optionDefinitions() {
    static const std::vector<OptionDefinition> definitions = {
        {Option::Socket, "socket", true, "needs a path"},
        {Option::DataDir, "data-dir", true, "needs a directory"},
        {Option::Memory, "memory", true,
         "needs a number of bytes from 1 to " + std::to_string(kMaxMemoryBytes)},
        {Option::Baud, "baud", true, "needs a speed from 1 to " + std::to_string(kMaxBaud)},
        {Option::IdleTimeout, "idle-timeout", true,
         "needs a number of seconds from 1 to " + std::to_string(kMaxIdleTimeout.count())},
        {Option::DropAfterPackets, "drop-after-packets", true,
         "needs a number of packets from 1 to " + std::to_string(link_protocol::kMaxPackets)},
        {Option::Stall, "stall", false, ""},
        {Option::Reply, "reply", true,
         "needs a text of at most " + std::to_string(link_protocol::kMaxTextBytes) + " bytes"},
        {Option::StoreDelay, "store-delay", true,
         "needs a number of milliseconds from 1 to " + std::to_string(kMaxStoreDelay.count())},
        {Option::Help, "help", false, ""},
        {Option::Version, "version", false, ""},
    };
    return definitions;
}

// Finds a definition by comparing the value each would be given; any other value, such as a plain
// character, gives nullptr.
const OptionDefinition* definitionOfValue(int value) {
    const auto& definitions = optionDefinitions();
    const auto found =
        std::find_if(definitions.begin(), definitions.end(), [value](const OptionDefinition& definition) {
            return kFirstOptionValue + static_cast<int>(definition.option) == value;
        });
    return found != definitions.end() ? &*found : nullptr;
}

// For example, Memory gives "--memory: needs a number of bytes from 1 to 65535".
Failure<OptionsError> bad(const OptionDefinition& definition, std::string_view what) {
    return Failure{OptionsError{"--" + std::string(definition.name) + ": " + std::string(what)}};
}

// Takes one option and its value into `options`; false when the value is not one the option takes.
bool apply(Option option, std::string_view value, ServerOptions& options) {
    // A wrong value is still written into options, but the caller then returns a failure, so the
    // stored value is never used.
    switch (option) {
        case Option::Socket:
            options.socketPath = std::string(value);
            return !value.empty();
        case Option::DataDir:
            options.dataDir = std::filesystem::path(value);
            return !value.empty();
        case Option::Memory: {
            const auto bytes = number(value, 1, kMaxMemoryBytes);
            options.memoryBytes = bytes.value_or(0);
            return bytes.has_value();
        }
        case Option::Baud: {
            const auto baud = number(value, 1, kMaxBaud);
            options.baud = static_cast<std::uint32_t>(baud.value_or(0));
            return baud.has_value();
        }
        case Option::IdleTimeout: {
            const auto seconds = number(value, 1, static_cast<std::uint64_t>(kMaxIdleTimeout.count()));
            options.idleTimeout = std::chrono::seconds(seconds.value_or(0));
            return seconds.has_value();
        }
        // On a bad value, number gives nothing, so dropAfterPackets is left empty as well as
        // reported.
        case Option::DropAfterPackets:
            options.dropAfterPackets = number(value, 1, link_protocol::kMaxPackets);
            return options.dropAfterPackets.has_value();
        case Option::Stall:
            options.stall = true;
            return true;
        // Only the length is checked, in bytes; an empty reply text is accepted.
        case Option::Reply:
            options.reply = std::string(value);
            return value.size() <= link_protocol::kMaxTextBytes;
        case Option::StoreDelay: {
            const auto delay = number(value, 1, static_cast<std::uint64_t>(kMaxStoreDelay.count()));
            options.storeDelay = std::chrono::milliseconds(delay.value_or(0));
            return delay.has_value();
        }
        case Option::Help:
            options.help = true;
            return true;
        case Option::Version:
            options.version = true;
            return true;
    }
    // Reached only for a value outside the enumerators, which counts as a bad value.
    return false;
}

}  // namespace

// Each call starts a fresh scan, so it can be called more than once in one process.
Result<ServerOptions, OptionsError> parseServerOptions(std::span<const std::string_view> arguments) {
    ServerOptions options;
    options.socketPath = linkSocketPath();

    // getopt_long needs the list to end in an all-zero entry, pushed after the table's rows.
    std::vector<option> longOptions;
    for (const OptionDefinition& definition : optionDefinitions()) {
        longOptions.push_back({definition.name, definition.takesValue ? required_argument : no_argument,
                               nullptr, kFirstOptionValue + static_cast<int>(definition.option)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long takes a writable argv with the program's name first.
    std::vector<std::string> texts = {"quorvel-emu"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers are into texts, which is not changed again, so they stay valid for the whole
    // scan.
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    // The count leaves out the trailing null that argv ends with.
    const int argc = static_cast<int>(texts.size());

    // 0 makes glibc start afresh, forgetting any earlier scan; the messages are ours, not getopt's.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The index getopt is about to read, taken before the call so that an unknown option's own
        // text can be quoted; optind is 0 before the first call, hence the floor of 1.
        const int at = std::max(optind, 1);
        // "+": stop at the first argument that is not an option; ":": tell a missing value apart.
        const int found = getopt_long(argc, argv.data(), "+:", longOptions.data(), nullptr);
        // -1 both at the end and, because of "+", at the first argument that is not an option.
        if (found == -1) {
            break;
        }
        // For '?' and ':', getopt_long names the option at fault in optopt; when it belongs to no
        // definition, the argument at `at` is what gets reported as unknown.
        const OptionDefinition* definition = definitionOfValue(found == '?' || found == ':' ? optopt : found);
        if (definition == nullptr) {
            return Failure{OptionsError{"unknown option: " + texts[static_cast<std::size_t>(at)]}};
        }
        // A '?' for a known option means it was given a value it does not take, as in --stall=yes.
        if (found == '?') {
            return bad(*definition, "takes no value");
        }
        // ':' is a required value that is missing, as when --memory is the last argument;
        // otherwise apply judges the value, a missing optarg being read as empty.
        if (found == ':' || !apply(definition->option, optarg != nullptr ? optarg : "", options)) {
            return bad(*definition, definition->needs);
        }
    }
    // For example, "quorvel-emu extra" stops at once with optind 1, and "extra" is reported as an
    // unknown option.
    if (optind < argc) {
        return Failure{OptionsError{"unknown option: " + texts[static_cast<std::size_t>(optind)]}};
    }
    // Skipped for --help and --version, so both work even where no data directory can be found.
    if (options.dataDir.empty() && !options.help && !options.version) {
        const auto dataDir = defaultDataDir();
        if (!dataDir) {
            return Failure{OptionsError{
                "no directory for the data: neither XDG_DATA_HOME nor HOME holds an absolute path and the "
                "user's account names no home; give one with --data-dir"}};
        }
        options.dataDir = *dataDir;
    }
    return options;
}

std::string_view usageText() {
    return kUsage;
}

}  // namespace tavenmori::emu
