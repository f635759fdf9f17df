/*
 * Turns UTF-8 feed text into CP932 bytes for timetable files, and cuts such bytes to a byte limit
 * without splitting a two-byte character. toShiftJis first rewrites the near-miss characters, then
 * converts in a loop, putting 〓 in place of each character the converter rejects and recording
 * that character once.
 */
#include "gtfs/shift_jis_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "conversion/cp932.h"
#include "conversion/timetable_text_encoding.h"

namespace tavenmori::gtfs {
namespace {

constexpr std::string_view kGetaMark = "〓";

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kNearMisses = {{
    {"\u301C", "\uFF5E"},  // WAVE DASH to FULLWIDTH TILDE
    {"\u2212", "\uFF0D"},  // MINUS SIGN to FULLWIDTH HYPHEN-MINUS
    {"\u2013", "\u2010"},  // EN DASH to HYPHEN
    {"\u00A0", " "},       // NO-BREAK SPACE
}};

// CP932 lead bytes: a byte in these ranges starts a two-byte character, and any other byte is a
// one-byte character.
bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

ShiftJisText toShiftJis(std::string_view utf8) {
    ShiftJisText result;
    std::string rest(utf8);
    for (const auto& [from, to] : kNearMisses) {
        for (std::size_t at = rest.find(from); at != std::string::npos;
             at = rest.find(from, at + to.size())) {
            rest.replace(at, from.size(), to);
        }
    }
    for (;;) {
        auto converted = utf8ToCp932(rest);
        if (converted) {
            result.bytes += converted.value();
            return result;
        }
        // Convert what comes before the character, put 〓 in its place and go on after it.
        const std::size_t at = converted.error().offset;
        // At least one byte is dropped, so the loop always moves forward.
        const std::size_t length =
            std::max<std::size_t>(1, utf8SequenceLength(std::string_view(rest).substr(at)));
        result.bytes += utf8ToCp932(std::string_view(rest).substr(0, at)).value();
        result.bytes += utf8ToCp932(kGetaMark).value();
        std::string character = rest.substr(at, length);
        if (std::find(result.replaced.begin(), result.replaced.end(), character) == result.replaced.end()) {
            result.replaced.push_back(std::move(character));
        }
        rest.erase(0, at + length);
    }
}

std::string_view cutShiftJis(std::string_view cp932, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < cp932.size()) {
        const std::size_t width = isLeadByte(static_cast<unsigned char>(cp932[end])) ? 2 : 1;
        // Example: for "ab" followed by a two-byte character and maxBytes 3, the cut stops at 2,
        // because 2 + 2 > 3.
        if (end + width > maxBytes) {
            break;
        }
        end += width;
    }
    // A lead byte that is the very last byte counts as two and can push end past the size; min
    // keeps the cut inside the input.
    return cp932.substr(0, std::min(end, cp932.size()));
}

}  // namespace tavenmori::gtfs
