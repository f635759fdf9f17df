// The reader on arbitrary bytes. Beyond not crashing: every file it accepts must pack into an image that
// the decoder reads back to the same blocks, departures and records.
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
    auto file =
        TimetableReader::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.TBL");
    if (!file) {
        if (reasonText(file.error()).empty()) {
            std::abort();
        }
        return 0;
    }
    const std::array<TimetableFileData, 1> files{file.value()};
    const auto image = TimetableImageBuilder::build(files);
    if (!image) {
        return 0;  // a single file may still be too large for the image
    }
    const auto decoded = TimetableImageDecoder::decode(image.value().view());
    if (!decoded || decoded.value().files.size() != 1 ||
        !(decoded.value().files.front() == test::expectedDecoding(file.value()))) {
        std::abort();
    }
    return 0;
}
