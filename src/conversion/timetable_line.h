#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavenmori {

// Takes the next line, without its ending, off the front of `content`; false when nothing is left.
// CR LF, a lone LF and a lone CR each end a line; a last line without an ending is a line too.
bool takeLine(std::string_view& content, std::string_view& line);

// All the lines of a file's bytes, as takeLine finds them.
std::vector<std::string_view> splitLines(std::string_view content);

// The 1-based number of the line that holds the byte at `offset`, with the same line endings as
// splitLines.
int lineNumberAt(std::string_view content, std::size_t offset);

// Whether a byte starts a double-byte character when another byte follows it.
bool isLeadByte(unsigned char byte);

// The length of the longest start of `bytes`, at most `limit` bytes long, that does not end inside a
// double-byte character: text cut there keeps whole characters only.
std::size_t wholeCharactersLength(std::string_view bytes, std::size_t limit);

// The line without its leading spaces (0x20 only).
std::string_view trimLeadingSpaces(std::string_view line);

// Character code of a CP932 character: 0 to 255 for a single-byte character, the two bytes read
// as a signed 16-bit number (so negative) for a double-byte character.
using CharacterCode = std::int16_t;

// One line in its two views, both addressed from 1: the byte view (the CP932 bytes) and the text
// view (its characters). A lead byte (0x81-0x9F, 0xE0-0xFC) followed by another byte of the line
// makes a double-byte character; every other byte is a single-byte character. The line looks at its
// bytes where they are: they must outlive it.
class TimetableLine {
  public:
    TimetableLine() = default;
    explicit TimetableLine(std::string_view bytes) { assign(bytes); }

    // Becomes another line, reusing the storage it already has, so reading a file line by line does not
    // allocate for every line.
    void assign(std::string_view bytes);

    std::string_view bytes() const { return bytes_; }

    // Number of characters in the text view.
    std::size_t length() const { return singleByte_ ? bytes_.size() : codes_.size(); }

    // The code of the character at `pos` (1 <= pos <= length()).
    CharacterCode code(std::size_t pos) const {
        return singleByte_ ? static_cast<unsigned char>(bytes_[pos - 1]) : codes_[pos - 1];
    }

    // Position of the first character with `code`, 0 when there is none.
    std::size_t find(CharacterCode code) const;

    // Whether the ASCII `text` occurs as consecutive characters of the text view.
    bool contains(std::string_view text) const;

  private:
    std::string_view bytes_;
    // Most lines hold no double-byte character; for them the text view is the byte view and codes_
    // stays empty.
    bool singleByte_ = true;
    std::vector<CharacterCode> codes_;
};

// Whether a character is one of the ASCII digits 0 to 9 (full-width digits are not).
inline bool isDigit(CharacterCode code) {
    return code >= '0' && code <= '9';
}

inline constexpr int kSaturatedNumber = 2147483647;

// The three scanners run for every character of every time line, so they are inline.

// True when the character at `pos` is a decimal digit 0 to 9; false past the end of the line.
inline bool digitAt(const TimetableLine& line, std::size_t pos) {
    return pos >= 1 && pos <= line.length() && isDigit(line.code(pos));
}

// Moves `pos` over blanks (character codes 32 and below, and every double-byte character). True with
// `pos` on the next other character; false with `pos` one past the end when the line is used up.
inline bool skipBlanks(const TimetableLine& line, std::size_t& pos) {
    while (pos <= line.length()) {
        if (pos >= 1 && line.code(pos) > ' ') {
            return true;
        }
        ++pos;
    }
    pos = line.length() + 1;
    return false;
}

// Reads the run of digits that starts at `pos` and leaves `pos` on the character after it. An empty
// run gives 0; a value of 2147483640 or more gives kSaturatedNumber, so no number overflows.
inline int readDigits(const TimetableLine& line, std::size_t& pos) {
    constexpr int kLastExact = (kSaturatedNumber - 9) / 10;
    int value = 0;
    while (digitAt(line, pos)) {
        value = value > kLastExact ? kSaturatedNumber : value * 10 + (line.code(pos) - '0');
        ++pos;
    }
    return value;
}
// The digits from `from` up to `to` (exclusive) as text for a message, shortened when very long.
std::string digitRunText(const TimetableLine& line, std::size_t from, std::size_t to);

}  // namespace tavenmori
