/*
 * Checks printable on a table of cases: control bytes and bytes that are not valid UTF-8 come out
 * as \xNN escapes, and a character limit cuts the text with an ellipsis.
 */
#include "conversion/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavenmori {
namespace {

TEST(PrintableText, EscapesControlsAndBrokenBytesAndCutsAtACharacter) {
    // An escaped byte counts as one character toward the limit, and text that exactly fits the
    // limit gets no ellipsis.
    const struct {
        std::string text;
        std::size_t maxCharacters;
        std::string shown;
    } cases[] = {
        {"時刻表 A", std::string::npos, "時刻表 A"},
        {"a\x1b[2Jb\x7f", std::string::npos, "a\\x1b[2Jb\\x7f"},
        {"\xc2\x85\xc2\xa0", std::string::npos, "\\xc2\\x85\xc2\xa0"},
        {"\xe6\x99", std::string::npos, "\\xe6\\x99"},
        {"時刻表です", 3, "時刻表…"},
        {"abc", 3, "abc"},
        {"\x1b\x1b\x1b", 2, "\\x1b\\x1b…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.text, c.maxCharacters), c.shown) << c.shown;
    }
}

}  // namespace
}  // namespace tavenmori
