// tavenmori-cli: checks, packs, shows and sends timetable images from a terminal or a script.

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "check_command.h"
#include "command.h"
#include "common/version.h"
#include "import_gtfs_command.h"
#include "pack_command.h"
#include "printable_text.h"
#include "send_command.h"
#include "show_command.h"
#include "system/error_text.h"

namespace tavenmori::cli {
namespace {

// The commands in the order the program help lists them; findCommand matches these names exactly,
// and send alone passes true for the last field, which withOutputWritten reads as
// succeedsUnreported.
constexpr std::array kCommands = {
    Command{"check", kCheckSummary, kCheckUsage, kCheckOptions, runCheck},
    Command{"pack", kPackSummary, kPackUsage, kPackOptions, runPack},
    Command{"show", kShowSummary, kShowUsage, kShowOptions, runShow},
    Command{"send", kSendSummary, kSendUsage, kSendOptions, runSend, true},
    Command{"import-gtfs", kImportGtfsSummary, kImportGtfsUsage, kImportGtfsOptions, runImportGtfs},
};

constexpr std::string_view kHelpCommand = "help";

// Shares its value with the commands' first long-only ids, but it is parsed only in the program's
// own options, before the command name.
constexpr int kVersionOption = kFirstLongOnlyOption;
// The options of the program itself, before the command; --help is every command line's.
constexpr std::array kProgramOptions = {Option{kVersionOption, "version", nullptr}};

using Arguments = std::span<const std::string>;

// Linear search of kCommands; returns null for an unknown name.
const Command* findCommand(std::string_view name) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [name](const Command& command) { return command.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

// Each name is padded to the longest name (command or "help") plus three spaces, so every summary
// starts in the same column.
void printProgramHelp(std::ostream& out) {
    std::size_t width = kHelpCommand.size();
    for (const Command& command : kCommands) {
        width = std::max(width, command.name.size());
    }
    const auto line = [&out, width](std::string_view name, std::string_view summary) {
        out << "  " << name << std::string(width - name.size() + 3, ' ') << summary << '\n';
    };
    out << "Usage: " << kProgramName << " COMMAND [ARGUMENTS...]\n\n"
        << "Checks timetable files (*.TBL), packs them into the image sent to the device, lists "
           "images, uploads them and makes them from GTFS feeds.\n\n"
        << "Commands:\n";
    for (const Command& command : kCommands) {
        line(command.name, command.summary);
    }
    line(kHelpCommand, "show the help of a command");
    out << "\nOptions:\n"
        << "  -h, --help    show this help\n"
        << "  --version     print the version and exit\n"
        << "\nRun '" << kProgramName << " help COMMAND' or '" << kProgramName
        << " COMMAND --help' for a command's arguments.\n";
}

// Errors in the program's own arguments, as opposed to a command's, end with a pointer to --help
// and kExitUsage.
int programUsageError(std::string_view message) {
    std::cerr << kProgramName << ": " << printable(message) << '\n'
              << "Try '" << kProgramName << " --help'.\n";
    return kExitUsage;
}

int unknownCommand(std::string_view name) {
    return programUsageError("unknown command '" + std::string(name) + "'");
}

// With no command the program help goes to standard error, since standard output is for results.
int noCommand() {
    std::cerr << kProgramName << ": no command given\n";
    printProgramHelp(std::cerr);
    return kExitUsage;
}

// `help [COMMAND]`, also reached as `--help [COMMAND]`.
int help(Arguments arguments) {
    // The help command takes no options of its own; a --help among its arguments, or no operand at
    // all, prints the program help.
    const auto line = parseCommandLine(arguments, {}, OptionPlacement::Anywhere);
    if (!line) {
        return programUsageError(line.error());
    }
    const std::vector<std::string>& operands = line.value().operands;
    if (line.value().help || operands.empty()) {
        printProgramHelp(std::cout);
        return kExitSuccess;
    }
    if (operands.size() > 1) {
        std::cerr << kProgramName << " help: give one command\n";
        return kExitUsage;
    }
    const Command* command = findCommand(operands.front());
    if (command == nullptr) {
        return unknownCommand(operands.front());
    }
    std::cout << command->usage;
    return kExitSuccess;
}

// The command that runs, once the command line names one.
const Command* running = nullptr;

// Two passes: the program's options first, then the named command's options on everything after
// the command name.
int dispatch(Arguments arguments) {
    if (arguments.empty()) {
        return noCommand();
    }
    // The program's own options, --help and --version, come before the command; the command's options come
    // after it.
    const auto program = parseCommandLine(arguments, kProgramOptions, OptionPlacement::BeforeOperands);
    if (!program) {
        return programUsageError(program.error());
    }
    // Parsing stops at the first operand, so rest starts with the command name and holds all of
    // its arguments unparsed.
    const Arguments rest = program.value().operands;
    if (program.value().help) {
        return help(rest);
    }
    if (program.value().has(kVersionOption)) {
        std::cout << kProgramName << ' ' << kVersion << '\n';
        return kExitSuccess;
    }
    if (rest.empty()) {
        return noCommand();
    }
    // help must be checked before findCommand because it is not an entry of kCommands.
    if (rest.front() == kHelpCommand) {
        return help(rest.subspan(1));
    }
    const Command* command = findCommand(rest.front());
    if (command == nullptr) {
        return unknownCommand(rest.front());
    }
    // A command's options may appear anywhere among its operands.
    const auto line = parseCommandLine(rest.subspan(1), command->options, OptionPlacement::Anywhere);
    if (!line) {
        return usageError(command->name, line.error());
    }
    if (line.value().help) {
        std::cout << command->usage;
        return kExitSuccess;
    }
    // Recorded before the command runs so that withOutputWritten can tell which command's output
    // failed.
    running = command;
    return command->run(line.value());
}

// What a command printed must have reached standard output (not a full disk, not /dev/full): otherwise
// the command failed, whatever it found.
int withOutputWritten(int status) {
    // errno is cleared so that a value seen after the flush comes from the flush; both the stream
    // state and the C stdio error flag of stdout are checked.
    errno = 0;
    std::cout.flush();
    if (std::cout && std::ferror(stdout) == 0) {
        return status;
    }
    const int error = errno;
    // Only a successful run of a command marked succeedsUnreported, which is send here, keeps its
    // status after losing its output.
    const bool stands = status == kExitSuccess && running != nullptr && running->succeedsUnreported;
    std::cerr << kProgramName << ": cannot write standard output"
              << (error != 0 ? ": " + system::errorText(error) : std::string())
              << (stands ? " (the " + std::string(running->name) + " itself succeeded)" : std::string())
              << '\n';
    // A successful status becomes kExitRefused unless it stands; a failure status is passed on
    // unchanged, for example kExitUsage stays kExitUsage.
    return status == kExitSuccess && !stands ? kExitRefused : status;
}

}  // namespace
}  // namespace tavenmori::cli

int main(int argc, char** argv) {
    using namespace tavenmori::cli;
    // A reader that went away is a write error to report, not a reason to die unheard.
    std::signal(SIGPIPE, SIG_IGN);
    // Everything after the program name becomes the argument list; the output check runs on
    // whatever status dispatch returns.
    return withOutputWritten(dispatch(std::vector<std::string>(argv + 1, argv + argc)));
}
