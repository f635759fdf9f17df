#include "show_command.h"

#include <iostream>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "image_file.h"
#include "image_listing.h"
#include "printable_text.h"
#include "timetable_inputs.h"

namespace tavenmori::cli {
namespace {

int show(const std::string& source, std::span<const std::uint8_t> image) {
    const Result<DecodedImage, DecodeError> decoded = TimetableImageDecoder::decode(image);
    if (!decoded) {
        std::cerr << printable(source) << ": offset " << decoded.error().offset << ": "
                  << reasonText(decoded.error()) << '\n';
        return kExitRefused;
    }
    std::cout << "Image: " << image.size() << " / " << kImageCapacity << " bytes\n"
              << listImage(decoded.value());
    return kExitSuccess;
}

}  // namespace

int runShow(const CommandLine& line) {
    const std::vector<std::string>& operands = line.operands;
    if (line.has(kFilesOption)) {
        if (operands.empty()) {
            return usageError("show", "no timetable files given after --files");
        }
        const std::optional<TimetableImage> image = packOrReport(operands, std::cerr).image;
        if (!image) {
            return kExitRefused;
        }
        return show("built image", image->view());
    }

    if (operands.size() != 1) {
        return usageError("show", operands.empty()
                                      ? "no IMAGE given"
                                      : "give one IMAGE, or --files FILE... for timetable files");
    }
    const std::string& path = operands.front();
    const Result<std::vector<std::uint8_t>, std::string> image = readImageFile(path);
    if (!image) {
        std::cerr << printable(path) << ": " << image.error() << '\n';
        return kExitRefused;
    }
    return show(path, image.value());
}

}  // namespace tavenmori::cli
