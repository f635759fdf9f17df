#include "conversion/timetable_line.h"

namespace tavenmori {

namespace {

bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < content.size()) {
        const char byte = content[i];
        if (byte != '\r' && byte != '\n') {
            ++i;
            continue;
        }
        lines.push_back(content.substr(start, i - start));
        const bool crLf = byte == '\r' && i + 1 < content.size() && content[i + 1] == '\n';
        i += crLf ? 2 : 1;
        start = i;
    }
    if (start < content.size()) {
        lines.push_back(content.substr(start));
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

TimetableLine::TimetableLine(std::string_view bytes) : bytes_(bytes) {
    codes_.reserve(bytes_.size());
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes_[i]);
        if (isLeadByte(byte) && i + 1 < bytes_.size()) {
            const auto trail = static_cast<unsigned char>(bytes_[i + 1]);
            codes_.push_back(static_cast<CharacterCode>(static_cast<std::uint16_t>(byte << 8 | trail)));
            ++i;
        } else {
            codes_.push_back(static_cast<CharacterCode>(byte));
        }
    }
}

std::size_t TimetableLine::find(CharacterCode code) const {
    for (std::size_t i = 0; i < codes_.size(); ++i) {
        if (codes_[i] == code) {
            return i + 1;
        }
    }
    return 0;
}

bool TimetableLine::contains(std::string_view text) const {
    if (text.size() > codes_.size()) {
        return false;
    }
    for (std::size_t start = 0; start + text.size() <= codes_.size(); ++start) {
        bool match = true;
        for (std::size_t k = 0; k < text.size() && match; ++k) {
            match = codes_[start + k] == static_cast<unsigned char>(text[k]);
        }
        if (match) {
            return true;
        }
    }
    return false;
}

bool digitAt(const TimetableLine& line, std::size_t pos) {
    return pos >= 1 && pos <= line.length() && isDigit(line.code(pos));
}

bool skipBlanks(const TimetableLine& line, std::size_t& pos) {
    while (pos <= line.length()) {
        if (pos >= 1 && line.code(pos) > ' ') {
            return true;
        }
        ++pos;
    }
    pos = line.length() + 1;
    return false;
}

int readDigits(const TimetableLine& line, std::size_t& pos) {
    int value = 0;
    while (digitAt(line, pos)) {
        const int digit = line.code(pos) - '0';
        value = value > (kSaturatedNumber - digit) / 10 ? kSaturatedNumber : value * 10 + digit;
        ++pos;
    }
    return value;
}

std::string digitRunText(const TimetableLine& line, std::size_t from, std::size_t to) {
    constexpr std::size_t kShownDigits = 10;
    std::string text;
    for (std::size_t pos = from; pos < to && digitAt(line, pos); ++pos) {
        if (text.size() == kShownDigits) {
            return text + "…";
        }
        text += static_cast<char>(line.code(pos));
    }
    return text;
}

}  // namespace tavenmori
