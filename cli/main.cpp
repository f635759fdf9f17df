// tavenmori-cli: checks, packs, shows and sends timetable images from a terminal or a script.

#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "check_command.h"
#include "command.h"
#include "pack_command.h"
#include "send_command.h"
#include "show_command.h"

namespace tavenmori::cli {
namespace {

constexpr std::array kCommands = {
    Command{"check", kCheckSummary, kCheckUsage, runCheck},
    Command{"pack", kPackSummary, kPackUsage, runPack},
    Command{"show", kShowSummary, kShowUsage, runShow},
    Command{"send", kSendSummary, kSendUsage, runSend},
};

constexpr std::string_view kHelpCommand = "help";

const Command* findCommand(std::string_view name) {
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [name](const Command& command) { return command.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

bool isHelpOption(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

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
           "images and uploads them.\n\n"
        << "Commands:\n";
    for (const Command& command : kCommands) {
        line(command.name, command.summary);
    }
    line(kHelpCommand, "show the help of a command");
    out << "\nRun '" << kProgramName << " help COMMAND' or '" << kProgramName
        << " COMMAND --help' for a command's arguments.\n";
}

int unknownCommand(std::string_view name) {
    std::cerr << kProgramName << ": unknown command '" << name << "'\n"
              << "Try '" << kProgramName << " --help'.\n";
    return kExitUsage;
}

int dispatch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        std::cerr << kProgramName << ": no command given\n";
        printProgramHelp(std::cerr);
        return kExitUsage;
    }
    const std::string& name = arguments.front();
    if (isHelpOption(name) || name == kHelpCommand) {
        if (arguments.size() == 1 || isHelpOption(arguments[1])) {
            printProgramHelp(std::cout);
            return kExitSuccess;
        }
        if (arguments.size() > 2) {
            std::cerr << kProgramName << " help: give one command\n";
            return kExitUsage;
        }
        const Command* command = findCommand(arguments[1]);
        if (command == nullptr) {
            return unknownCommand(arguments[1]);
        }
        std::cout << command->usage;
        return kExitSuccess;
    }
    const Command* command = findCommand(name);
    if (command == nullptr) {
        return unknownCommand(name);
    }
    const Arguments rest = Arguments(arguments).subspan(1);
    const auto endOfOptions = std::find(rest.begin(), rest.end(), "--");
    if (std::any_of(rest.begin(), endOfOptions,
                    [](const std::string& argument) { return isHelpOption(argument); })) {
        std::cout << command->usage;
        return kExitSuccess;
    }
    return command->run(rest);
}

}  // namespace
}  // namespace tavenmori::cli

int main(int argc, char** argv) {
    return tavenmori::cli::dispatch(std::vector<std::string>(argv + 1, argv + argc));
}
