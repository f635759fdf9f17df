/*
 * Builds a set of timetable files that pack to exactly a full image. Ordinary timetables, random
 * but fixed by a seed, are written, read back and packed one at a time until the packed length
 * would pass the capacity less kRoomForLastFile; the file that passed it is deleted. A last file
 * of generated departures is then sized to fill the remaining bytes. The whole set is packed once
 * more, checked for the exact length and decoded.
 */
#include "timetable_set.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <random>
#include <set>
#include <string_view>

#include "conversion/cp932.h"
#include "conversion/timetable_image_decoder.h"
#include "conversion/timetable_reader.h"

namespace tavenmori::bench {

namespace {

// The last file tops the image up to its capacity; it needs this much room at least.
constexpr std::size_t kRoomForLastFile = 300;
// A file with no records and one block.
constexpr std::size_t kSingleBlockFileBytes = kEmptySectionBytes + kEmptyBlockBytes;
// A marked departure is its frame plus one byte for the mark letter.
constexpr std::size_t kMarkedDepartureBytes = kDepartureFrameBytes + 1;  // with one mark
// A fixed seed makes the same minutes and marks on each run.
constexpr std::uint32_t kSeed = 20001;

constexpr std::string_view kStations[] = {"森駅前", "港町", "中央公園", "市役所",   "北高校前", "緑ヶ丘",
                                          "旭橋",   "東口", "大学病院", "運動公園", "西浜",     "桜通"};

struct DayPart {
    std::string_view header;
    std::string_view title;
    int perHourMin;
    int perHourMax;
};
constexpr DayPart kDayParts[] = {
    {"[MON][TUE][WED][THU][FRI]", "平日", 2, 6}, {"[SAT]", "土曜", 1, 4}, {"[SUN][HOL]", "休日", 1, 3}};
// Twenty service hours: 5 to 23, then 0 for the hour after midnight.
constexpr int kServiceHours[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0};

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// One hour's line: «7:02 a10 18 b26».
std::string timeLine(int hour, const std::set<int>& minutes, std::string_view marks, std::mt19937& random) {
    std::string line = std::to_string(hour) + ":";
    bool first = true;
    for (const int minute : minutes) {
        if (!first) {
            line += ' ';
        }
        first = false;
        // About one departure in five gets a mark, chosen from the marks this file defines.
        if (!marks.empty() && random() % 5 == 0) {
            line += marks[random() % marks.size()];
        }
        line += twoDigits(minute);
    }
    return line;
}

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::string ordinaryTimetable(int number, std::mt19937& random) {
    // The destination index (5n + 3) mod 12 never equals the origin index n mod 12, since their
    // difference 4n + 3 is odd and so never a multiple of 12; no timetable runs to its own stop.
    const std::string_view from = kStations[number % std::size(kStations)];
    const std::string_view to = kStations[(number * 5 + 3) % std::size(kStations)];
    const std::string line = std::to_string(number + 1);
    const std::string fare = std::to_string(3 + number % 7);
    const std::string minutes = std::to_string(20 + number % 30);
    std::vector<std::string> lines = {
        joined({"; ", from, " → ", to, "  第", line, "系統"}),
        joined({"; 凡例: a は快速、b は", to, "止まり"}),
        "a:快速",
        joined({"b:", to, "止まり"}),
    };
    // Every third file also defines N and uses it as a mark.
    if (number % 3 == 0) {
        lines.push_back("N:深夜バス");
    }
    lines.push_back(joined({"$", from, ":A", fare, " =  12 >"}));
    lines.push_back(joined({"$", to, ":A18 ", minutes, " >"}));
    lines.push_back(joined({"#", to, "行き"}));
    const std::string marks = number % 3 == 0 ? "abN" : "ab";
    for (const DayPart& part : kDayParts) {
        lines.push_back(std::string(part.header));
        lines.push_back(joined({"#", part.title, " ", to, "行き"}));
        for (const int hour : kServiceHours) {
            std::uniform_int_distribution<int> count(part.perHourMin, part.perHourMax);
            std::set<int> chosen;
            const int wanted = count(random);
            // The set drops repeated minutes, so drawing goes on until wanted distinct minutes are
            // held; at most six of sixty are wanted, so the loop ends.
            while (static_cast<int>(chosen.size()) < wanted) {
                chosen.insert(static_cast<int>(random() % 60));
            }
            lines.push_back(timeLine(hour, chosen, marks, random));
        }
    }
    std::string text;
    for (const std::string& each : lines) {
        text += each;
        // Lines end in CRLF, which the binary write keeps unchanged.
        text += "\r\n";
    }
    return text;
}

// One block of plain and marked departures whose packed departures take `bytes`.
std::string fillingTimetable(std::size_t bytes) {
    // A marked departure takes one byte more than a plain one, so bytes mod 3 of them make up the rest.
    const std::size_t marked = bytes % kDepartureFrameBytes;
    // bytes = marked × (frame + 1) + plain × frame. With the 3-byte frame of the comment above,
    // 100 bytes give 1 marked and (100 − 4) / 3 = 32 plain departures.
    const std::size_t plain = (bytes - marked * kMarkedDepartureBytes) / kDepartureFrameBytes;
    std::string text = "; 臨時便\r\n#臨時 運動公園行き\r\n";
    std::size_t written = 0;
    // Each hour takes up to 60 departures at consecutive minutes, marked ones first, each prefixed
    // with x; the loop stops taking hours once all departures are written.
    for (const int hour : kServiceHours) {
        if (written == plain + marked) {
            break;
        }
        std::string line = std::to_string(hour) + ":";
        for (int minute = 0; minute < 60 && written < plain + marked; ++minute, ++written) {
            if (minute > 0) {
                line += ' ';
            }
            if (written < marked) {
                line += 'x';
            }
            line += twoDigits(minute);
        }
        text += line + "\r\n";
    }
    return text;
}

Result<std::string, SetupError> writeFile(const std::filesystem::path& path, const std::string& utf8) {
    // The text is converted to CP932 before writing; text that cannot be encoded fails with the
    // path named.
    auto encoded = utf8ToCp932(utf8);
    if (!encoded) {
        return Failure{SetupError{"cannot encode " + path.string()}};
    }
    std::ofstream out(path, std::ios::binary);
    out << encoded.value();
    if (!out.flush()) {
        return Failure{SetupError{"cannot write " + path.string()}};
    }
    return path.string();
}

SetupError packError(const BuildError& error) {
    return SetupError{"cannot pack: " + reasonText(asTimetableError(error, {}))};
}

Result<std::size_t, SetupError> packedLength(const std::vector<TimetableFileData>& files) {
    // Packs every file so far only to learn the current length; the image itself is dropped.
    const auto image = TimetableImageBuilder::build(files);
    if (!image) {
        return Failure{packError(image.error())};
    }
    return image.value().length;
}

}  // namespace

Result<TimetableSet, SetupError> writeFullImageTimetables(const std::filesystem::path& directory) {
    std::mt19937 random(kSeed);
    TimetableSet set;
    std::vector<TimetableFileData> files;
    // The loop ends only through the break below, when a file no longer fits, or by returning an
    // error; files are named LINE00, LINE01 and so on.
    for (int number = 0;; ++number) {
        const auto path = directory / ("LINE" + twoDigits(number) + ".TBL");
        const auto written = writeFile(path, ordinaryTimetable(number, random));
        if (!written) {
            return Failure{written.error()};
        }
        auto data = TimetableReader::read(written.value());
        if (!data) {
            return Failure{SetupError{describe(data.error())}};
        }
        files.push_back(std::move(data.value()));
        const auto length = packedLength(files);
        // A file that breaks the bound, or makes packing fail, is taken out of the list and
        // deleted, so paths and the directory hold only the files that fit.
        if (!length || length.value() > kImageCapacity - kRoomForLastFile) {
            files.pop_back();
            std::filesystem::remove(path);
            break;
        }
        set.paths.push_back(written.value());
    }

    const auto length = packedLength(files);
    if (!length) {
        return Failure{length.error()};
    }
    // The last file adds a single empty section and block, so its departures get what remains: the
    // capacity, less the packed length, less kSingleBlockFileBytes.
    const std::size_t departureBytes = kImageCapacity - length.value() - kSingleBlockFileBytes;
    const auto last = writeFile(directory / "RINJI.TBL", fillingTimetable(departureBytes));
    if (!last) {
        return Failure{last.error()};
    }
    set.paths.push_back(last.value());
    auto lastData = TimetableReader::read(last.value());
    if (!lastData) {
        return Failure{SetupError{describe(lastData.error())}};
    }
    files.push_back(std::move(lastData.value()));

    auto image = TimetableImageBuilder::build(files);
    if (!image) {
        return Failure{packError(image.error())};
    }
    // Any byte the sizing does not account for shows up here as a length mismatch, with both
    // numbers in the error.
    if (image.value().length != kImageCapacity) {
        return Failure{SetupError{"the files pack to " + std::to_string(image.value().length) +
                                  " bytes, not " + std::to_string(kImageCapacity)}};
    }
    if (const auto decoded = TimetableImageDecoder::decode(image.value().view()); !decoded) {
        return Failure{SetupError{"the image does not decode: " + reasonText(decoded.error())}};
    }
    set.image = image.value();
    return set;
}

}  // namespace tavenmori::bench
