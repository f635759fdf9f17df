/*
 * Splits a file's bytes into lines and gives each line a 1-based character view over its CP932
 * bytes. takeLine and splitLines cut the lines, and lineNumberAt maps a byte offset back to a line
 * number using the same endings. TimetableLine::assign decides once per line whether the text view
 * can be the byte view itself or needs a table of codes. The header's inline scanners read
 * characters through code(pos), and digitRunText turns a run they found into message text.
 */
#include "conversion/timetable_line.h"

#include <algorithm>

namespace tavenmori {

bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Steps one character at a time, two bytes for a lead byte that has a follower, and stops before a
// character that would pass `limit`. For "AB" followed by a double-byte character with limit 3,
// length goes 0, 1, 2; the next step would reach 4, so 2 is returned.
std::size_t wholeCharactersLength(std::string_view bytes, std::size_t limit) {
    std::size_t length = 0;
    while (length < bytes.size()) {
        const bool doubleByte =
            isLeadByte(static_cast<unsigned char>(bytes[length])) && length + 1 < bytes.size();
        const std::size_t next = length + (doubleByte ? 2 : 1);
        if (next > limit) {
            break;
        }
        length = next;
    }
    return length;
}

// An empty view gives false, so content that ends with a line ending yields no extra empty line
// after it.
bool takeLine(std::string_view& content, std::string_view& line) {
    if (content.empty()) {
        return false;
    }
    const auto ending =
        std::find_if(content.begin(), content.end(), [](char c) { return c == '\r' || c == '\n'; });
    const auto end = static_cast<std::size_t>(ending - content.begin());
    if (ending == content.end()) {
        line = content;
        content = {};
        return true;
    }
    line = content.substr(0, end);
    // A CR directly followed by LF is one ending, so the LF does not start an empty line of its
    // own.
    const bool crLf = content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n';
    content.remove_prefix(end + (crLf ? 2 : 1));
    return true;
}

std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::string_view line;
    while (takeLine(content, line)) {
        lines.push_back(line);
    }
    return lines;
}

int lineNumberAt(std::string_view content, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < content.size(); ++i) {
        if (content[i] == '\r') {
            ++line;
            if (i + 1 < offset && content[i + 1] == '\n') {
                ++i;
            }
        } else if (content[i] == '\n') {
            ++line;
        }
    }
    return line;
}

std::string_view trimLeadingSpaces(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

void TimetableLine::assign(std::string_view bytes) {
    bytes_ = bytes;
    codes_.clear();
    // A lead byte in the last place is a single-byte character.
    const auto firstLead = std::find_if(
        bytes_.begin(), bytes_.end(), [](char byte) { return isLeadByte(static_cast<unsigned char>(byte)); });
    // With no lead byte, or one only as the very last byte, every byte is its own character, so
    // codes_ stays empty.
    singleByte_ = firstLead == bytes_.end() || firstLead + 1 == bytes_.end();
    if (singleByte_) {
        return;
    }
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes_[i]);
        if (isLeadByte(byte) && i + 1 < bytes_.size()) {
            const auto trail = static_cast<unsigned char>(bytes_[i + 1]);
            // The lead byte is 0x81 or more, so the 16-bit code read as signed is negative and
            // never equals an ASCII code.
            codes_.push_back(static_cast<CharacterCode>(static_cast<std::uint16_t>(byte << 8 | trail)));
            ++i;
        } else {
            codes_.push_back(static_cast<CharacterCode>(byte));
        }
    }
}

std::size_t TimetableLine::find(CharacterCode code) const {
    for (std::size_t pos = 1; pos <= length(); ++pos) {
        if (this->code(pos) == code) {
            return pos;
        }
    }
    return 0;
}

bool TimetableLine::contains(std::string_view text) const {
    // Tries every start at which the whole text still fits; an empty text matches at position 1.
    for (std::size_t start = 1; start + text.size() <= length() + 1; ++start) {
        bool match = true;
        for (std::size_t k = 0; k < text.size() && match; ++k) {
            match = code(start + k) == static_cast<unsigned char>(text[k]);
        }
        if (match) {
            return true;
        }
    }
    return false;
}

std::string digitRunText(const TimetableLine& line, std::size_t from, std::size_t to) {
    constexpr std::size_t kShownDigits = 10;
    std::string text;
    for (std::size_t pos = from; pos < to && digitAt(line, pos); ++pos) {
        // The check comes before appending, so an eleventh digit turns the first ten into the text
        // plus an ellipsis, while a run of exactly ten is shown whole.
        if (text.size() == kShownDigits) {
            return text + "…";
        }
        text += static_cast<char>(line.code(pos));
    }
    return text;
}

}  // namespace tavenmori
