#include "pack_command.h"

#include <iostream>
#include <optional>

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

int runPack(const CommandLine& line) {
    const bool hex = line.has(kHexOption);
    const auto output = line.options.find(kOutputOption);
    const bool toFile = output != line.options.end();
    if (!hex && !toFile) {
        return usageError("pack", "nothing to do: give --hex, -o IMAGE or both");
    }
    if (line.operands.empty()) {
        return usageError("pack", kNoTimetableFiles);
    }

    const std::optional<TimetableImage> image = packOrReport(line.operands, std::cerr);
    if (!image) {
        return kExitRefused;
    }
    if (toFile) {
        const Result<std::size_t, std::string> written = writeFileAtomically(output->second, image->view());
        if (!written) {
            std::cerr << kProgramName << " pack: " << written.error() << '\n';
            return kExitRefused;
        }
    }
    if (hex) {
        std::cout << toHex(image->view()) << '\n';
    }
    return kExitSuccess;
}

}  // namespace tavenmori::cli
