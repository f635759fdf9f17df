/*
 * Previews one timetable file by packing it alone, decoding the image back and turning each
 * decoded file into lines, followed by the read warnings. A file that fails to pack yields its
 * error lines instead.
 */
#include "transfer/timetable_preview.h"

#include <span>

#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_preview_text.h"
#include "transfer/packed_timetables.h"

namespace tavenmori {

std::vector<std::string> timetablePreviewLines(const std::string& path) {
    // std::span(&path, 1) views the one path as a list without copying it.
    const auto packed = packTimetables(std::span(&path, 1), ReadErrors::ReportAll);
    if (!packed) {
        std::vector<std::string> lines;
        for (const ReadError& error : packed.error()) {
            lines.push_back(describe(error));
        }
        return lines;
    }
    // The image was just built from these files, so it decodes; a failure here is a fault of this program.
    const auto decoded = TimetableImageDecoder::decode(packed.value().image.view());
    if (!decoded) {
        return {"内部エラー: " + reasonText(decoded.error())};
    }
    std::vector<std::string> lines;
    for (const DecodedFile& file : decoded.value().files) {
        const std::vector<std::string> fileLines = previewLines(file);
        lines.insert(lines.end(), fileLines.begin(), fileLines.end());
    }
    // Warnings come after all preview lines, in the order packing gave them.
    for (const ReadWarning& warning : packed.value().warnings) {
        lines.push_back(describe(warning));
    }
    return lines;
}

}  // namespace tavenmori
