#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavenmori {

// `text` as it may go to a terminal or a log: every C0 control, DEL, C1 control (U+0080 to U+009F) and
// byte that is not part of well-formed UTF-8 is written as \xNN, one per byte, so that outside text can
// neither move the cursor nor retitle or clear the terminal. Everything else, Japanese included, is kept
// as it is. Past `maxCharacters` characters of `text` the rest is left out and "…" marks the cut.
std::string printable(std::string_view text, std::size_t maxCharacters = std::string_view::npos);

// Each line of `text` (lines end in LF, the last one may not) made printable and ended with LF.
std::string printableLines(std::string_view text);

}  // namespace tavenmori
