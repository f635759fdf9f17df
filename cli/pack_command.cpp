/*
 * Runs the pack command. It requires --hex, -o IMAGE or both, plus at least one timetable file,
 * and builds the image through packOrReport, which prints any problems on standard error. The
 * image file is written before the hex line is printed, so a failed write prints no hex.
 */
#include "pack_command.h"

#include <iostream>
#include <optional>

#include "image_file.h"
#include "printable_text.h"
#include "timetable_inputs.h"

namespace tavenmori::cli {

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

    // packOrReport has already printed every error, so only the exit status remains to be set.
    const std::optional<TimetableImage> image = packOrReport(line.operands, std::cerr).image;
    if (!image) {
        return kExitRefused;
    }
    if (toFile) {
        // writeFileAtomically reports failure as text, which is printed after the command name.
        const Result<std::size_t, std::string> written = writeFileAtomically(output->second, image->view());
        if (!written) {
            std::cerr << kProgramName << " pack: " << printable(written.error()) << '\n';
            return kExitRefused;
        }
    }
    if (hex) {
        std::cout << toHex(image->view()) << '\n';
    }
    return kExitSuccess;
}

}  // namespace tavenmori::cli
