#pragma once

// Timetable images of chosen lengths, built by TimetableImageBuilder from timetable data made up from a
// seed, for tests that need many different images and images that fill the device to the last byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "conversion/timetable_image.h"
#include "conversion/timetable_records.h"

namespace tavenmori::test {

namespace generated {

inline constexpr std::size_t kMaxBlockDepartureBytes = kMaxBlockPackedBytes - 1;
// The smallest share a file is given: whatever is left after the fixed parts must never be one or two
// bytes, which no departure can take up.
inline constexpr std::size_t kMinFileBytes = kEmptySectionBytes + kEmptyBlockBytes + 2 * kDepartureFrameBytes;

inline std::size_t pick(std::mt19937& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

inline std::uint8_t printableByte(std::mt19937& random) {
    return static_cast<std::uint8_t>(pick(random, 0x21, 0x7e));
}

// Departures that take exactly `bytes` (zero or at least a departure's overhead) in a block.
inline std::vector<Departure> departuresOf(std::size_t bytes, std::mt19937& random) {
    std::vector<Departure> departures;
    while (bytes > 0) {
        std::size_t marks =
            bytes <= kDepartureFrameBytes + 4 ? bytes - kDepartureFrameBytes : pick(random, 0, 3);
        const std::size_t rest = bytes - kDepartureFrameBytes - marks;
        if (rest > 0 && rest < kDepartureFrameBytes) {
            marks += rest;
        }
        Departure departure;
        departure.time = static_cast<ServiceMinutes>(pick(random, 4 * 60, 25 * 60 + 59));
        for (std::size_t i = 0; i < marks; ++i) {
            departure.marks.push_back(static_cast<char>(printableByte(random)));
        }
        departures.push_back(std::move(departure));
        bytes -= kDepartureFrameBytes + marks;
    }
    return departures;
}

// One file that packs to exactly `bytes` (at least kMinFileBytes, at most what one file can hold).
inline TimetableFileData fileOf(std::size_t bytes, std::mt19937& random) {
    for (;;) {
        const std::size_t room = bytes - kEmptySectionBytes - kEmptyBlockBytes;
        const std::size_t dollars =
            pick(random, 0, std::min(kMaxDollarRecords, room / kDollarRecordBytes / 4));
        const std::size_t letters =
            pick(random, 0,
                 std::min(kMaxLetterRecords, (room - dollars * kDollarRecordBytes) / kLetterSlotBytes / 4));
        const std::size_t forBlocks =
            bytes - kEmptySectionBytes - dollars * kDollarRecordBytes - letters * kLetterSlotBytes;
        const std::size_t fewestBlocks = (forBlocks + kEmptyBlockBytes + kMaxBlockDepartureBytes - 1) /
                                         (kEmptyBlockBytes + kMaxBlockDepartureBytes);
        const std::size_t blockCount =
            pick(random, std::max<std::size_t>(1, fewestBlocks),
                 std::max<std::size_t>(1, std::min(kMaxDayBlocks, forBlocks / kEmptyBlockBytes)));
        if (blockCount * kEmptyBlockBytes > forBlocks) {
            continue;
        }
        std::size_t departureBytes = forBlocks - blockCount * kEmptyBlockBytes;
        if (departureBytes > blockCount * kMaxBlockDepartureBytes ||
            (departureBytes > 0 && departureBytes < kDepartureFrameBytes)) {
            continue;
        }

        TimetableFileData file;
        file.blocks.clear();
        for (std::size_t index = 0; index < blockCount; ++index) {
            // Each block's share leaves the later blocks enough to hold the rest, and none of them a
            // share that no departure fits.
            const std::size_t later = blockCount - index - 1;
            std::size_t share = departureBytes;
            if (later > 0) {
                const std::size_t low = departureBytes > later * kMaxBlockDepartureBytes
                                            ? departureBytes - later * kMaxBlockDepartureBytes
                                            : 0;
                const std::size_t high = std::min(departureBytes, kMaxBlockDepartureBytes);
                do {
                    share = pick(random, low, high);
                } while ((share > 0 && share < kDepartureFrameBytes) ||
                         (departureBytes - share > 0 && departureBytes - share < kDepartureFrameBytes));
            }
            DayBlock block;
            block.dayMask = index == 0 ? 0 : static_cast<std::uint8_t>(pick(random, 1, 255));
            for (std::size_t i = pick(random, 0, kTitleBytes); i > 0; --i) {
                block.title.push_back(static_cast<char>(printableByte(random)));
            }
            block.departures = departuresOf(share, random);
            file.blocks.push_back(std::move(block));
            departureBytes -= share;
        }
        for (std::size_t i = 0; i < dollars; ++i) {
            DollarRecord record;
            std::generate(record.bytes.begin(), record.bytes.end(), [&] { return printableByte(random); });
            file.dollars.push_back(record);
        }
        for (std::size_t i = 0; i < letters; ++i) {
            LetterRecord record;
            std::generate(record.bytes.begin(), record.bytes.end(), [&] { return printableByte(random); });
            file.letters.push_back(record);
        }
        return file;
    }
}

}  // namespace generated

// The data of `fileCount` timetable files that pack to an image of exactly `length` bytes; nothing when
// that many files cannot make that length (each needs at least generated::kMinFileBytes).
inline std::optional<std::vector<TimetableFileData>> timetableFilesOf(std::size_t length,
                                                                      std::size_t fileCount,
                                                                      std::uint32_t seed) {
    using namespace generated;
    if (fileCount == 0 || length > kImageCapacity || length < fileCount * kMinFileBytes + kFinalZeroBytes) {
        return std::nullopt;
    }
    std::mt19937 random(seed);
    std::vector<std::size_t> shares(fileCount, kMinFileBytes);
    for (std::size_t left = length - kFinalZeroBytes - fileCount * kMinFileBytes; left > 0;) {
        const std::size_t piece = pick(random, 1, left);
        shares[pick(random, 0, fileCount - 1)] += piece;
        left -= piece;
    }
    std::vector<TimetableFileData> files;
    for (const std::size_t share : shares) {
        files.push_back(fileOf(share, random));
    }
    return files;
}

}  // namespace tavenmori::test
