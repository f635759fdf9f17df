/*
 * Renders a decoded image as indented plain text, file by file: the dollar and letter records come
 * first, then each block's days, title and departures. Every text taken from the image passes
 * through printable, and departure marks are first converted from CP932 to UTF-8, so the listing
 * cannot pass control sequences to the terminal.
 */
#include "image_listing.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "conversion/cp932.h"
#include "conversion/decoded_record_text.h"
#include "printable_text.h"

namespace tavenmori::cli {
namespace {

// Text of the image (CP932) for the terminal: a timetable's titles and marks must not drive it either.
std::string shown(std::string_view cp932) {
    return printable(cp932ToUtf8(cp932));
}

std::string formatTime(ServiceMinutes time) {
    char text[16];
    // The hour is never wrapped; with 60 minutes per hour, a time of 1505 prints as 25:05.
    std::snprintf(text, sizeof text, "%02d:%02d", time / kMinutesPerHour, time % kMinutesPerHour);
    return text;
}

std::string dayNames(std::uint8_t mask) {
    // An empty mask has no day marker to list.
    if (mask == 0) {
        return "(default)";
    }
    std::string names;
    // Bits are read from the lowest up, so names follow kDayMarkers order and are separated by
    // single spaces.
    for (std::size_t bit = 0; bit < kDayMarkers.size(); ++bit) {
        if ((mask >> bit) & 1) {
            const std::string_view marker = kDayMarkers[bit];
            names += names.empty() ? "" : " ";
            names += marker.substr(1, marker.size() - 2);  // without the brackets
        }
    }
    return names;
}

std::string titleOrNone(const DecodedBlock& block) {
    const std::string title = titleText(block);
    // An empty title shows as (none), so the line is never blank.
    return title.empty() ? "(none)" : printable(title);
}

}  // namespace

std::string listImage(const DecodedImage& image) {
    std::ostringstream out;
    for (std::size_t index = 0; index < image.files.size(); ++index) {
        const DecodedFile& file = image.files[index];
        out << "File " << index + 1 << " of " << image.files.size() << '\n';
        out << "  Dollar records: " << file.dollars.size() << '\n';
        for (const DollarRecord& record : file.dollars) {
            out << "    " << printable(dollarText(record)) << '\n';
        }
        out << "  Letter records: " << file.letters.size() << '\n';
        for (const LetterRecord& record : file.letters) {
            out << "    " << printable(letterText(record)) << '\n';
        }
        // The image holds the blocks from the highest index down to block 0.
        for (std::size_t position = 0; position < file.blocks.size(); ++position) {
            const DecodedBlock& block = file.blocks[position];
            // With three blocks, positions 0, 1 and 2 are labelled Block 2, 1 and 0.
            out << "  Block " << file.blocks.size() - 1 - position << '\n';
            out << "    Days: " << dayNames(block.dayMask) << '\n';
            out << "    Title: " << titleOrNone(block) << '\n';
            out << "    Departures: " << block.departures.size() << '\n';
            for (const Departure& departure : block.departures) {
                out << "      " << formatTime(departure.time);
                // A departure without marks shows only its time.
                if (!departure.marks.empty()) {
                    out << ' ' << shown(departure.marks);
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

}  // namespace tavenmori::cli
