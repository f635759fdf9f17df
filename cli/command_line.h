#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavenmori::cli {

// One option of a command. A letter id is also the option's short form ("-o"); an option with a long name
// only ("--hex") takes an id above every letter.
struct Option {
    int id;
    const char* longName;   // nullptr when the option has only its letter
    const char* valueName;  // what its value is, e.g. "an IMAGE file name"; nullptr when it takes none
};

inline constexpr int kFirstLongOnlyOption = 256;

// What a command line gives, once its options are taken out.
struct CommandLine {
    bool help = false;                   // --help or -h, which every command line takes
    std::map<int, std::string> options;  // the options given, by id, with their values ("" for none)
    std::map<int, std::vector<std::string>> repeated;  // every value of each option, in the order given
    std::vector<std::string> operands;                 // in the order given

    bool has(int id) const { return options.contains(id); }
};

enum class OptionPlacement {
    Anywhere,       // options may come before, among or after the operands
    BeforeOperands  // the first operand ends the options; it and all after it are operands
};

// Parses `arguments` with getopt_long: "--" ends the options, a lone "-" is an operand, and an option
// given twice keeps its last value (`repeated` keeps them all). Fails with what is wrong ("unknown option
// '--x'", "option -o needs an IMAGE file name"), unless help was asked for: help answers any command line.
Result<CommandLine, std::string> parseCommandLine(std::span<const std::string> arguments,
                                                  std::span<const Option> options, OptionPlacement placement);

}  // namespace tavenmori::cli
