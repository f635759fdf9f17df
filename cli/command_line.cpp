#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <string_view>

namespace tavenmori::cli {
namespace {

constexpr Option kHelpOption{'h', "help", nullptr};

// What getopt_long returns for an operand when options may come anywhere.
constexpr int kOperand = 1;

std::string spelled(const Option& option, std::string_view written) {
    if (option.longName != nullptr && written.starts_with("--")) {
        return "--" + std::string(option.longName);
    }
    return {'-', static_cast<char>(option.id)};
}

}  // namespace

Result<CommandLine, std::string> parseCommandLine(std::span<const std::string> arguments,
                                                  std::span<const Option> options,
                                                  OptionPlacement placement) {
    std::vector<Option> known(options.begin(), options.end());
    known.push_back(kHelpOption);

    // '-' hands each operand back in its place, so that their order never depends on POSIXLY_CORRECT;
    // '+' stops at the first operand. ':' tells a missing value apart from an unknown option.
    std::string shortOptions = placement == OptionPlacement::Anywhere ? "-:" : "+:";
    std::vector<option> longOptions;
    for (const Option& entry : known) {
        if (entry.id < kFirstLongOnlyOption) {
            shortOptions += static_cast<char>(entry.id);
            if (entry.valueName != nullptr) {
                shortOptions += ':';
            }
        }
        if (entry.longName != nullptr) {
            longOptions.push_back({entry.longName,
                                   entry.valueName != nullptr ? required_argument : no_argument, nullptr,
                                   entry.id});
        }
    }
    longOptions.push_back({});

    // getopt_long wants a program name first and writable texts, which it never writes.
    std::vector<std::string> words = {""};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    CommandLine line;
    std::optional<std::string> problem;
    const auto report = [&problem](std::string text) {
        if (!problem) {
            problem = std::move(text);
        }
    };
    optind = 0;  // glibc: start afresh, reading the ordering from shortOptions again
    opterr = 0;  // the problems are told in our own words
    for (;;) {
        const int at = std::max(optind, 1);  // the word getopt_long reads next, or goes on reading (-ho)
        const std::string_view word = at < argc ? argv[at] : "";
        const int id = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (id == -1) {
            break;
        }
        if (id == kOperand) {
            line.operands.emplace_back(optarg);
        } else if (id == '?') {
            report(
                "unknown option '" +
                (word.starts_with("--") ? std::string(word) : std::string{'-', static_cast<char>(optopt)}) +
                "'");
        } else if (id == ':') {
            const auto missing = std::find_if(known.begin(), known.end(),
                                              [](const Option& option) { return option.id == optopt; });
            report("option " + spelled(*missing, word) + " needs " + missing->valueName);
        } else if (id == kHelpOption.id) {
            line.help = true;
        } else {
            line.options[id] = optarg != nullptr ? optarg : "";
            line.repeated[id].push_back(line.options[id]);
        }
    }
    line.operands.insert(line.operands.end(), argv.begin() + optind, argv.begin() + argc);

    if (problem && !line.help) {
        return Failure{*problem};
    }
    return line;
}

}  // namespace tavenmori::cli
