// The decoder on arbitrary bytes: it must refuse or accept without reading out of bounds, and what it
// accepts must respect the image's limits.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "conversion/timetable_image.h"
#include "conversion/timetable_image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavenmori;
    const auto decoded = TimetableImageDecoder::decode(std::span<const std::uint8_t>(data, size));
    if (!decoded) {
        return 0;
    }
    if (size > kImageCapacity || decoded.value().files.empty()) {
        std::abort();
    }
    for (const DecodedFile& file : decoded.value().files) {
        if (file.blocks.empty() || file.blocks.size() > kMaxDayBlocks ||
            file.letters.size() > kMaxLetterRecords || file.dollars.size() > kMaxDollarRecords) {
            std::abort();
        }
        for (const DecodedBlock& block : file.blocks) {
            for (const Departure& departure : block.departures) {
                if (departure.time < 0) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
