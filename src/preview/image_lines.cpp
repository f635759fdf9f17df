/*
 * Turns a decoded timetable image into UTF-8 lines for people. previewLines renders one file as
 * the device shows it, block 0 first, with departures grouped by hour and warned items marked.
 * imagePreviewLines joins those per-file previews under name headings, and imageListingLines lists
 * the records and blocks in image order. The helpers match ReadWarnings to blocks, departures and
 * records by index, and defaultBlockHoldsItsOwn decides whether the default block, stored last,
 * adds anything.
 */
#include "preview/image_lines.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/cp932.h"
#include "preview/record_text.h"

namespace tavenmori {
namespace {

// Two digits for every hour, as for every minute, so that the hours line up in any typeface.
std::string hourLabel(int hour) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d時 ", hour);
    return text;
}

// `block` is the block number counted from block 0, not the position in the image's vector; a
// departure is marked when a warning for that number lists an equal departure.
bool isWarned(std::span<const ReadWarning> warnings, std::size_t block, const Departure& departure) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const ReadWarning& warning) {
        return warning.block == block && std::find(warning.departures.begin(), warning.departures.end(),
                                                   departure) != warning.departures.end();
    });
}

// Warnings about a block's day header or title.
bool isHeadingWarned(std::span<const ReadWarning> warnings, std::size_t block) {
    return std::any_of(warnings.begin(), warnings.end(), [block](const ReadWarning& warning) {
        return warning.block == block && (warning.code == ReadWarningCode::TitleTooLong ||
                                          warning.code == ReadWarningCode::UnknownDayMarker ||
                                          warning.code == ReadWarningCode::DayMarkerCase);
    });
}

// Warnings about a letter or dollar record.
bool isRecordWarned(std::span<const ReadWarning> warnings, ReadWarningCode code, std::size_t record) {
    // `record` indexes file.letters or file.dollars; matching the code as well keeps a letter
    // warning from marking the dollar record with the same index.
    return std::any_of(warnings.begin(), warnings.end(), [code, record](const ReadWarning& warning) {
        return warning.code == code && warning.record == record;
    });
}

bool isAnyDepartureWarned(std::span<const ReadWarning> warnings, std::size_t block,
                          const DecodedBlock& decoded) {
    return std::any_of(decoded.departures.begin(), decoded.departures.end(),
                       [&](const Departure& departure) { return isWarned(warnings, block, departure); });
}

// Needs block.departures sorted by time: equal_range narrows to the departures of the same minute,
// then find compares the whole Departure, marks included, so two 07:05 departures with different
// marks are told apart.
bool holdsDeparture(const DecodedBlock& block, const Departure& departure) {
    const auto [first, last] =
        std::equal_range(block.departures.begin(), block.departures.end(), departure,
                         [](const Departure& a, const Departure& b) { return a.time < b.time; });
    return std::find(first, last, departure) != last;
}

std::string warnedMark(bool warned) {
    return warned ? std::string(kWarnedMark) : std::string();
}

// The minute is the time modulo kMinutesPerHour, zero-padded, so 425 gives "05"; the warned mark
// and the departure's marks come before it.
std::string minuteText(const Departure& departure, bool warned) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", departure.time % kMinutesPerHour);
    return warnedMark(warned) + cp932ToUtf8(departure.marks) + text;
}

// Departures are stored in time order, so each hour's departures are next to each other.
void appendTimetable(const DecodedBlock& block, std::size_t blockIndex, std::span<const ReadWarning> warnings,
                     std::vector<std::string>& lines) {
    // -1 matches no hour, so the first departure always opens a line and lines.back() below is
    // always this block's line. Departures at 07:05, 07:20 and 08:00 give «  07時 05 20» and «  08時
    // 00».
    int hour = -1;
    for (const Departure& departure : block.departures) {
        const int departureHour = departure.time / kMinutesPerHour;
        const std::string minute = minuteText(departure, isWarned(warnings, blockIndex, departure));
        if (departureHour != hour) {
            hour = departureHour;
            lines.push_back("  " + hourLabel(hour) + minute);
        } else {
            lines.back() += " " + minute;
        }
    }
    if (block.departures.empty()) {
        lines.emplace_back("  (発車なし)");
    }
}

// Hours are not wrapped at 24, so a service time of 1505 minutes gives "25:05".
std::string clockTime(ServiceMinutes time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", time / kMinutesPerHour, time % kMinutesPerHour);
    return text;
}

}  // namespace

// A title counts only when it is non-empty and no other title contains it: a default title «森駅前行き»
// with a day title «平日 森駅前行き» does not count. Failing that, one departure missing from every other
// block is enough.
bool defaultBlockHoldsItsOwn(const DecodedFile& file) {
    if (file.blocks.size() <= 1) {
        return true;
    }
    // The image holds block 0 last.
    const DecodedBlock& defaultBlock = file.blocks.back();
    // The day blocks: every element but the last.
    const auto others = std::span(file.blocks).first(file.blocks.size() - 1);
    // Compared as UTF-8, where no character's bytes can be found inside another's.
    const std::string title = titleText(defaultBlock);
    const bool titleOwn =
        !title.empty() && std::none_of(others.begin(), others.end(), [&](const DecodedBlock& block) {
            return titleText(block).find(title) != std::string::npos;
        });
    return titleOwn ||
           std::any_of(defaultBlock.departures.begin(), defaultBlock.departures.end(),
                       [&](const Departure& departure) {
                           return std::none_of(others.begin(), others.end(), [&](const DecodedBlock& block) {
                               return holdsDeparture(block, departure);
                           });
                       });
}

std::vector<std::string> previewLines(const DecodedFile& file, std::span<const ReadWarning> warnings,
                                      DefaultBlock defaultBlock) {
    std::vector<std::string> lines;
    // file.blocks.empty() is tested before file.blocks.back() is used, so a file with no blocks
    // never reaches back(). A warning on block 0's heading or on any of its departures forces the
    // block into view.
    const bool showDefault = defaultBlock == DefaultBlock::Always || file.blocks.empty() ||
                             defaultBlockHoldsItsOwn(file) || isHeadingWarned(warnings, 0) ||
                             isAnyDepartureWarned(warnings, 0, file.blocks.back());
    // Block 0 first, as the file writes the blocks; the image holds them the other way round.
    std::size_t index = showDefault ? 0 : 1;
    // Skipping the first reverse element drops the default block, and index then starts at 1 so
    // warnings still match block numbers; block i is file.blocks[size - 1 - i].
    for (auto block = file.blocks.rbegin() + (showDefault ? 0 : 1); block != file.blocks.rend();
         ++block, ++index) {
        const std::string title = titleText(*block);
        const std::string mark = warnedMark(isHeadingWarned(warnings, index));
        lines.push_back(mark + "【" + dayNames(block->dayMask, DayNaming::Japanese) + "】 " +
                        (title.empty() ? "(題名なし)" : title));
        appendTimetable(*block, index, warnings, lines);
    }
    for (std::size_t record = 0; record < file.letters.size(); ++record) {
        lines.push_back(warnedMark(isRecordWarned(warnings, ReadWarningCode::LetterTextTooLong, record)) +
                        "記号 " + letterText(file.letters[record]));
    }
    for (std::size_t record = 0; record < file.dollars.size(); ++record) {
        lines.push_back(warnedMark(isRecordWarned(warnings, ReadWarningCode::DollarWithoutItems, record)) +
                        dollarText(file.dollars[record]));
    }
    return lines;
}

std::vector<std::string> imagePreviewLines(const DecodedImage& image, std::span<const std::string> names,
                                           std::span<const ReadWarning> warnings) {
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < image.files.size(); ++index) {
        // `names` must hold an entry for each file of the image; it is indexed without a check.
        const std::string& name = names[index];
        std::vector<ReadWarning> fileWarnings;
        // A warning is kept for this file only when its path equals the name exactly.
        std::copy_if(warnings.begin(), warnings.end(), std::back_inserter(fileWarnings),
                     [&name](const ReadWarning& warning) { return warning.path == name; });
        if (index > 0) {
            lines.emplace_back();
        }
        lines.push_back(std::string(kFileHeadingMark) + name);
        // previewLines runs with its default, DefaultBlock::Always, so every block of the image
        // appears.
        const std::vector<std::string> fileLines = previewLines(image.files[index], fileWarnings);
        lines.insert(lines.end(), fileLines.begin(), fileLines.end());
    }
    return lines;
}

std::vector<std::string> imageListingLines(const DecodedImage& image) {
    std::vector<std::string> lines;
    const std::string fileCount = std::to_string(image.files.size());
    for (std::size_t index = 0; index < image.files.size(); ++index) {
        const DecodedFile& file = image.files[index];
        lines.push_back("File " + std::to_string(index + 1) + " of " + fileCount);
        lines.push_back("  Dollar records: " + std::to_string(file.dollars.size()));
        for (const DollarRecord& record : file.dollars) {
            lines.push_back("    " + dollarText(record));
        }
        lines.push_back("  Letter records: " + std::to_string(file.letters.size()));
        for (const LetterRecord& record : file.letters) {
            lines.push_back("    " + letterText(record));
        }
        for (std::size_t position = 0; position < file.blocks.size(); ++position) {
            const DecodedBlock& block = file.blocks[position];
            const std::string title = titleText(block);
            // Blocks come in image order, the reverse of their numbers: with three blocks the
            // labels run Block 2, Block 1, Block 0.
            lines.push_back("  Block " + std::to_string(file.blocks.size() - 1 - position));
            lines.push_back("    Days: " + dayNames(block.dayMask, DayNaming::Markers));
            lines.push_back("    Title: " + (title.empty() ? std::string("(none)") : title));
            lines.push_back("    Departures: " + std::to_string(block.departures.size()));
            for (const Departure& departure : block.departures) {
                lines.push_back("      " + clockTime(departure.time) +
                                (departure.marks.empty() ? "" : " " + cp932ToUtf8(departure.marks)));
            }
        }
    }
    return lines;
}

}  // namespace tavenmori
