// The reader and its check on arbitrary bytes. Beyond not crashing: every file it accepts must pack into an
// image that the decoder reads back to the same blocks, departures and records, and every warning has its
// reason and a line of the file.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conversion/timetable_image.h"
#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_reader.h"
#include "support/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavenmori;
    auto checked = TimetableReader::parseChecked(std::string_view(reinterpret_cast<const char*>(data), size),
                                                 "fuzz.TBL");
    if (!checked) {
        if (reasonText(checked.error()).empty()) {
            std::abort();
        }
        return 0;
    }
    for (const ReadWarning& warning : checked.value().warnings) {
        if (reasonText(warning).empty() || warning.line < 0 ||
            static_cast<std::size_t>(warning.line) > size) {
            std::abort();
        }
    }
    const TimetableFileData& file = checked.value().data;
    const std::array<TimetableFileData, 1> files{file};
    const auto image = TimetableImageBuilder::build(files);
    if (!image) {
        return 0;  // a single file may still be too large for the image
    }
    const auto decoded = TimetableImageDecoder::decode(image.value().view());
    if (!decoded || decoded.value().files.size() != 1 ||
        !(decoded.value().files.front() == test::expectedDecoding(file))) {
        std::abort();
    }
    return 0;
}
