/*
 * Converts text between UTF-8, UTF-16 and CP932 with iconv, and each call opens a fresh descriptor
 * through Converter that is closed on return. The strict conversions go through convertWhole,
 * which reports the input offset of the first byte iconv rejects. isCp932 is a strict
 * CP932-to-UTF-8 conversion whose output is thrown away. Only cp932ToUtf8 never fails: it replaces
 * each rejected byte with U+FFFD, or, when the converter cannot be opened, keeps ASCII and
 * replaces every other byte.
 */
#include "conversion/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace tavenmori {

namespace {

struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// One conversion direction; closes its descriptor when it goes out of scope.
class Converter {
  public:
    Converter(const char* to, const char* from) {
        iconv_t handle = iconv_open(to, from);
        // iconv_open signals failure with (iconv_t)-1, so in that case handle_ stays null and ok()
        // reports false.
        if (handle != reinterpret_cast<iconv_t>(-1)) {
            handle_.reset(handle);
        }
    }

    bool ok() const { return handle_ != nullptr; }

    // Converts the whole input. Returns the input offset of the first byte that cannot be
    // converted, or nothing when the conversion succeeded.
    std::optional<std::size_t> convert(std::string_view input, std::string& output,
                                       const char* replacement = nullptr) {
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        // The starting size is a first guess of three output bytes per input byte: 2 input bytes
        // start with 22 bytes. E2BIG doubles the buffer as often as needed.
        std::string buffer(input.size() * 3 + 16, '\0');
        std::size_t used = 0;
        while (inLeft > 0) {
            char* out = buffer.data() + used;
            std::size_t outLeft = buffer.size() - used;
            const std::size_t result =
                iconv(static_cast<iconv_t>(handle_.get()), &in, &inLeft, &out, &outLeft);
            // used is recomputed after every call, because iconv may write part of the output
            // before it stops.
            used = buffer.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: a byte sequence that is invalid or cut short.
            if (replacement == nullptr) {
                // inLeft counts the bytes iconv has not consumed, so this difference is the offset
                // of the rejected byte.
                return input.size() - inLeft;
            }
            const std::string_view text(replacement);
            if (buffer.size() - used < text.size()) {
                buffer.resize(buffer.size() * 2 + text.size());
            }
            buffer.replace(used, text.size(), text);
            used += text.size();
            // Only the one rejected byte is skipped, and the shift state is reset so that the next
            // byte starts afresh.
            ++in;
            --inLeft;
            iconv(static_cast<iconv_t>(handle_.get()), nullptr, nullptr, nullptr, nullptr);
        }
        buffer.resize(used);
        output = std::move(buffer);
        return std::nullopt;
    }

  private:
    std::unique_ptr<void, IconvCloser> handle_;
};

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

Result<std::string, UnconvertibleText> convertWhole(const char* to, const char* from,
                                                    std::string_view input) {
    Converter converter(to, from);
    if (!converter.ok()) {
        // A converter that cannot be opened is reported as unconvertible text at offset 0.
        return Failure{UnconvertibleText{0}};
    }
    std::string output;
    if (const auto failedAt = converter.convert(input, output)) {
        return Failure{UnconvertibleText{*failedAt}};
    }
    return output;
}

}  // namespace

Result<std::string, UnconvertibleText> utf8ToCp932(std::string_view utf8) {
    return convertWhole("CP932", "UTF-8", utf8);
}

Result<std::string, UnconvertibleText> utf16ToUtf8(std::string_view utf16, Utf16ByteOrder order) {
    return convertWhole("UTF-8", order == Utf16ByteOrder::LittleEndian ? "UTF-16LE" : "UTF-16BE", utf16);
}

bool isCp932(std::string_view bytes) {
    return convertWhole("UTF-8", "CP932", bytes).ok();
}

std::string cp932ToUtf8(std::string_view cp932) {
    Converter converter("UTF-8", "CP932");
    std::string output;
    if (converter.ok()) {
        converter.convert(cp932, output, kReplacementCharacter);
        return output;
    }
    // Without a converter only ASCII can be shown faithfully.
    for (const char byte : cp932) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            output += byte;
        } else {
            output += kReplacementCharacter;
        }
    }
    return output;
}

}  // namespace tavenmori
