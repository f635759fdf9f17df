/*
 * Builds the preview lines of one timetable file by packing it alone into an image, decoding that
 * image and rendering each decoded file with previewLines, hiding a default block that adds
 * nothing. Errors and warnings from the packing are turned into text through describe.
 */
#include "preview/file_preview.h"

#include <span>

#include "conversion/packed_timetables.h"
#include "conversion/timetable_image_decoder.h"
#include "preview/image_lines.h"

namespace tavenmori {

std::vector<std::string> timetablePreviewLines(const std::string& path) {
    const auto packed = packTimetables(std::span(&path, 1), ReadErrors::ReportAll);
    std::vector<std::string> lines;
    if (!packed) {
        for (const TimetableError& error : packed.error().errors) {
            lines.push_back(describe(error));
        }
        for (const ReadWarning& warning : packed.error().warnings) {
            lines.push_back(describe(warning));
        }
        return lines;
    }
    // The image was just built from these files, so it decodes; a failure here is a fault of this program.
    const auto decoded = TimetableImageDecoder::decode(packed.value().image.view());
    if (!decoded) {
        return {"内部エラー: " + reasonText(decoded.error())};
    }
    // Only this one path was packed, so every warning concerns it and none are filtered by path.
    const std::vector<ReadWarning>& warnings = packed.value().warnings;
    for (const DecodedFile& file : decoded.value().files) {
        const std::vector<std::string> fileLines =
            previewLines(file, warnings, DefaultBlock::WhenItHoldsItsOwn);
        lines.insert(lines.end(), fileLines.begin(), fileLines.end());
    }
    for (const ReadWarning& warning : warnings) {
        lines.push_back(describe(warning));
    }
    return lines;
}

}  // namespace tavenmori
