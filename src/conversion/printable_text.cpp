/*
 * Makes UTF-8 text fit for showing by walking it one character at a time. utf8SequenceLength gives
 * each character's length, and 0 means that the byte starts no well-formed sequence.
 * printableLines applies this to each LF-separated line.
 */
#include "conversion/printable_text.h"

#include <algorithm>
#include <cstdint>

#include "conversion/timetable_text_encoding.h"

namespace tavenmori {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool isControl(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    // U+0080 to U+009F are C2 80 to C2 9F.
    return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

std::string printable(std::string_view text, std::size_t maxCharacters) {
    std::string shown;
    shown.reserve(text.size());
    // A malformed byte counts as one character toward maxCharacters, even though it is shown as
    // four.
    for (std::size_t characters = 0; !text.empty(); ++characters) {
        if (characters == maxCharacters) {
            shown += "…";
            break;
        }
        const std::size_t length = utf8SequenceLength(text);
        const std::string_view character = text.substr(0, length == 0 ? 1 : length);
        // For example, ESC followed by [ becomes \x1b and then an unchanged [, and the C1 control
        // C2 85 becomes \xc2\x85.
        if (length == 0 || isControl(character)) {
            for (const char byte : character) {
                const auto value = static_cast<std::uint8_t>(byte);
                shown += "\\x";
                shown += kHexDigits[value >> 4];
                shown += kHexDigits[value & 0x0F];
            }
        } else {
            shown += character;
        }
        text.remove_prefix(character.size());
    }
    return shown;
}

std::string printableLines(std::string_view text) {
    std::string lines;
    while (!text.empty()) {
        // find gives npos for a last line without LF, so end is clamped to the text's size; an
        // empty text yields an empty result.
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines += printable(text.substr(0, end)) + '\n';
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

}  // namespace tavenmori
