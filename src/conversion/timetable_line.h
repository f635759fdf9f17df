#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavenmori {

// The lines of a file's bytes, without their endings. CR LF, a lone LF and a lone CR each end a line;
// a last line without an ending is a line too.
std::vector<std::string_view> splitLines(std::string_view content);

// The 1-based number of the line that holds the byte at `offset`, with the same line endings as
// splitLines.
int lineNumberAt(std::string_view content, std::size_t offset);

// The line without its leading spaces (0x20 only).
std::string_view trimLeadingSpaces(std::string_view line);

// Character code of a CP932 character: 0 to 255 for a single-byte character, the two bytes read
// as a signed 16-bit number (so negative) for a double-byte character.
using CharacterCode = std::int16_t;

// One line in its two views, both addressed from 1: the byte view (the CP932 bytes) and the text
// view (its characters). A lead byte (0x81-0x9F, 0xE0-0xFC) followed by another byte of the line
// makes a double-byte character; every other byte is a single-byte character.
class TimetableLine {
  public:
    explicit TimetableLine(std::string_view bytes);

    std::string_view bytes() const { return bytes_; }

    // Number of characters in the text view.
    std::size_t length() const { return codes_.size(); }

    // The code of the character at `pos` (1 <= pos <= length()).
    CharacterCode code(std::size_t pos) const { return codes_[pos - 1]; }

    // Position of the first character with `code`, 0 when there is none.
    std::size_t find(CharacterCode code) const;

    // Whether the ASCII `text` occurs as consecutive characters of the text view.
    bool contains(std::string_view text) const;

  private:
    std::string bytes_;
    std::vector<CharacterCode> codes_;
};

// Whether a character is one of the ASCII digits 0 to 9 (full-width digits are not).
inline bool isDigit(CharacterCode code) {
    return code >= '0' && code <= '9';
}

// True when the character at `pos` is a decimal digit 0 to 9; false past the end of the line.
bool digitAt(const TimetableLine& line, std::size_t pos);

// Moves `pos` over blanks (character codes 32 and below, and every double-byte character). True with
// `pos` on the next other character; false with `pos` one past the end when the line is used up.
bool skipBlanks(const TimetableLine& line, std::size_t& pos);

// Reads the run of digits that starts at `pos` and leaves `pos` on the character after it. An empty
// run gives 0; a value too large for an int gives kSaturatedNumber.
int readDigits(const TimetableLine& line, std::size_t& pos);

inline constexpr int kSaturatedNumber = 2147483647;

// The digits from `from` up to `to` (exclusive) as text for a message, shortened when very long.
std::string digitRunText(const TimetableLine& line, std::size_t from, std::size_t to);

}  // namespace tavenmori
