/*
 * Runs the show command. It first decides whether its FILEs are one image or a set of timetable
 * files, then prints either the preview lines or the older line listing. An image's bytes are
 * decoded directly, while timetable files are packed through packOrReport and the built image is
 * decoded again, so both paths print from a DecodedImage. Problems go to standard error with
 * kExitRefused, and mistakes in the arguments go through usageError.
 */
#include "show_command.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <variant>
#include <vector>

#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_reader.h"
#include "image_file.h"
#include "preview/image_lines.h"
#include "printable_text.h"
#include "timetable_inputs.h"

namespace tavenmori::cli {
namespace {

// Preview is the default; Lines is chosen with --format=lines.
enum class Format { Preview, Lines };

// Every line passes through printable before reaching the terminal.
void print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::cout << printable(line) << '\n';
    }
}

// The Lines format opens with the image size measured against kImageCapacity.
void printLines(std::size_t imageBytes, const DecodedImage& image) {
    std::cout << "Image: " << imageBytes << " / " << kImageCapacity << " bytes\n";
    print(imageListingLines(image));
}

// Reports the byte offset where decoding failed and the reason, under the given source name.
int refuseUndecoded(const std::string& source, const DecodeError& error) {
    std::cerr << printable(source) << ": offset " << error.offset << ": " << reasonText(error) << '\n';
    return kExitRefused;
}

// Returns nullopt only after the read error has been printed.
std::optional<std::vector<std::uint8_t>> readOrReport(const std::string& path) {
    Result<std::vector<std::uint8_t>, std::string> bytes = readImageFile(path);
    if (!bytes) {
        std::cerr << printable(path) << ": " << bytes.error() << '\n';
        return std::nullopt;
    }
    return std::move(bytes).value();
}

// The path serves both as the source name in a decode error and as the base of each file's name in
// the preview.
int showImage(const std::string& path, std::span<const std::uint8_t> bytes, Format format) {
    const Result<DecodedImage, DecodeError> decoded = TimetableImageDecoder::decode(bytes);
    if (!decoded) {
        return refuseUndecoded(path, decoded.error());
    }
    if (format == Format::Lines) {
        printLines(bytes.size(), decoded.value());
        return kExitSuccess;
    }
    // An image does not keep the names of its files: each is named by its place in the image.
    std::vector<std::string> names;
    const std::size_t files = decoded.value().files.size();
    for (std::size_t index = 1; index <= files; ++index) {
        // For example, the second of three files in a.img is named "a.img (2 / 3)".
        names.push_back(path + " (" + std::to_string(index) + " / " + std::to_string(files) + ")");
    }
    print(imagePreviewLines(decoded.value(), names));
    return kExitSuccess;
}

// The files are packed in the order given; their warnings, already printed by packOrReport, are
// passed to the preview so it can mark the affected lines.
int showTimetables(std::span<const std::string> paths, Format format) {
    const ReportedImage reported = packOrReport(paths, std::cerr);
    if (!reported.image) {
        return kExitRefused;
    }
    const auto decoded = TimetableImageDecoder::decode(reported.image->view());
    if (!decoded) {
        // The built image exists only in memory, so the error is reported under "built image".
        return refuseUndecoded("built image", decoded.error());
    }
    if (format == Format::Lines) {
        printLines(reported.image->view().size(), decoded.value());
    } else {
        print(imagePreviewLines(decoded.value(), paths, reported.warnings));
    }
    return kExitSuccess;
}

// What a FILE given without --files or --image is taken for.
struct ImageBytes {
    std::vector<std::uint8_t> bytes;
};
struct Timetable {};
struct Unreadable {};  // told on standard error
using Reading = std::variant<ImageBytes, Timetable, Unreadable>;

// A .TBL file is a timetable; any other is an image when it decodes as one, else a timetable when it reads
// as one, else an image that does not decode.
Reading readingOf(const std::string& path) {
    // The name is checked first, so a .TBL file is never read as an image.
    if (hasTimetableFileName(path)) {
        return Timetable{};
    }
    std::optional<std::vector<std::uint8_t>> bytes = readOrReport(path);
    if (!bytes) {
        return Unreadable{};
    }
    const auto decoded = TimetableImageDecoder::decode(*bytes);
    if (decoded) {
        return ImageBytes{std::move(*bytes)};
    }
    // Reached only when the bytes do not decode; the decode error is reported only if the file
    // also fails to read as a timetable.
    if (TimetableReader::read(path)) {
        return Timetable{};
    }
    // The status returned here is ignored; returning Unreadable makes runShow return kExitRefused.
    refuseUndecoded(path, decoded.error());
    return Unreadable{};
}

}  // namespace

int runShow(const CommandLine& line) {
    const std::vector<std::string>& operands = line.operands;
    // Optional so that an unrecognised format name can become nullopt and be refused.
    std::optional<Format> format = Format::Preview;
    if (line.has(kFormatOption)) {
        const std::string& name = line.options.at(kFormatOption);
        format = name == "preview" ? std::optional(Format::Preview)
                 : name == "lines" ? std::optional(Format::Lines)
                                   : std::nullopt;
        if (!format) {
            return usageError("show", "unknown format '" + name + "': give preview or lines");
        }
    }
    // --files and --image contradict each other, so giving both is a usage error.
    if (line.has(kFilesOption) && line.has(kImageOption)) {
        return usageError("show", "give --files or --image, not both");
    }
    if (line.has(kFilesOption)) {
        if (operands.empty()) {
            return usageError("show", "no timetable files given after --files");
        }
        // --files skips the per-file guessing and packs every operand as a timetable.
        return showTimetables(operands, *format);
    }
    if (operands.empty()) {
        return usageError("show", "no FILE or IMAGE given");
    }

    if (!line.has(kImageOption)) {
        // Stops at the first unreadable operand, whose problem has already been printed.
        std::vector<Reading> readings;
        for (const std::string& path : operands) {
            readings.push_back(readingOf(path));
            if (std::holds_alternative<Unreadable>(readings.back())) {
                return kExitRefused;
            }
        }
        // An image is shown only when it is the sole operand; an image among other files falls
        // through to the usage error.
        if (const auto* image = std::get_if<ImageBytes>(&readings.front()); image && operands.size() == 1) {
            return showImage(operands.front(), image->bytes, *format);
        }
        // Only when every operand reads as a timetable are they packed together.
        if (std::all_of(readings.begin(), readings.end(),
                        [](const Reading& reading) { return std::holds_alternative<Timetable>(reading); })) {
            return showTimetables(operands, *format);
        }
        return usageError("show", "give one IMAGE, or timetable files");
    }
    // --image takes exactly one operand, read as an image whatever its name.
    if (operands.size() != 1) {
        return usageError("show", "give one IMAGE, or timetable files");
    }
    const std::optional<std::vector<std::uint8_t>> image = readOrReport(operands.front());
    return image ? showImage(operands.front(), *image, *format) : kExitRefused;
}

}  // namespace tavenmori::cli
