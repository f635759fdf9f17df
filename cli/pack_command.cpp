#include "pack_command.h"

#include <iostream>
#include <optional>
#include <vector>

#include "image_file.h"
#include "timetable_inputs.h"

namespace tavenmori::cli {
namespace {

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace

int runPack(Arguments arguments) {
    bool hex = false;
    std::optional<std::string> output;
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (endOfOptions || argument.size() < 2 || argument.front() != '-') {
            files.push_back(argument);
        } else if (argument == "--") {
            endOfOptions = true;
        } else if (argument == "--hex") {
            hex = true;
        } else if (argument == "-o") {
            if (index + 1 == arguments.size()) {
                return usageError("pack", "option -o needs an IMAGE file name");
            }
            output = arguments[++index];
        } else {
            return usageError("pack", "unknown option '" + argument + "'");
        }
    }
    if (!hex && !output) {
        return usageError("pack", "nothing to do: give --hex, -o IMAGE or both");
    }
    if (files.empty()) {
        return usageError("pack", "no timetable files given");
    }

    const PackedTimetables packed = packTimetables(files);
    if (!packed.image) {
        for (const std::string& problem : packed.problems) {
            std::cerr << problem << '\n';
        }
        return kExitRefused;
    }
    if (output) {
        const Result<std::size_t, std::string> written = writeFileAtomically(*output, packed.image->view());
        if (!written) {
            std::cerr << kProgramName << " pack: " << written.error() << '\n';
            return kExitRefused;
        }
    }
    if (hex) {
        std::cout << toHex(packed.image->view()) << '\n';
    }
    return kExitSuccess;
}

}  // namespace tavenmori::cli
