/*
 * Checks the helpers the timetable reader builds on: splitting content into lines, mapping a byte
 * offset to a line number, trimming, and TimetableLine. TimetableLine indexes a byte string by
 * character from 1, so a lead byte and its trail byte count as one character. The free helpers
 * digitAt, skipBlanks and readDigits take a line and a 1-based position, and the last two move
 * that position past what they consumed.
 */
#include "conversion/timetable_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavenmori {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SplitLines, EndsLinesAtCrLfLoneLfAndLoneCr) {
    // CRLF is taken as one ending before a lone LF or lone CR is tried, so "a\r\nb" never gives an
    // empty line between a and b.
    EXPECT_THAT(splitLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(splitLines("a\r\n"), ElementsAre("a"));
    EXPECT_THAT(splitLines("a\r\n\r\nb"), ElementsAre("a", "", "b"));
    // LF then a lone CR makes two empty lines, while in the next case the CR pairs with the LF
    // after it and ends only one; a final ending adds no empty line after it.
    EXPECT_THAT(splitLines("\n\r"), ElementsAre("", ""));
    EXPECT_THAT(splitLines("\n\r\n"), ElementsAre("", ""));
    EXPECT_THAT(splitLines(""), IsEmpty());
}

TEST(LineNumberAt, CountsEndingsBeforeTheOffset) {
    const std::string_view content = "ab\r\ncd\nef\rgh";
    // Offsets are 0-based but line numbers start at 1, and offset 4 is the first byte after
    // "ab\r\n".
    EXPECT_EQ(lineNumberAt(content, 0), 1);
    EXPECT_EQ(lineNumberAt(content, 1), 1);
    EXPECT_EQ(lineNumberAt(content, 4), 2);   // c
    EXPECT_EQ(lineNumberAt(content, 7), 3);   // e
    EXPECT_EQ(lineNumberAt(content, 10), 4);  // g
}

TEST(TrimLeadingSpaces, RemovesOnlySpaces) {
    EXPECT_EQ(trimLeadingSpaces("   5:10 "), "5:10 ");
    EXPECT_EQ(trimLeadingSpaces("\t5:10"), "\t5:10");
    EXPECT_EQ(trimLeadingSpaces("\x81\x40#"), "\x81\x40#");  // an ideographic space stays
    EXPECT_EQ(trimLeadingSpaces("   "), "");
}

TEST(TimetableLine, ReadsSingleAndDoubleByteCharacters) {
    // "A", "あ" (82 A0), half-width "ｱ" (B1), "表" (95 5C), then a lead byte with nothing after it.
    const TimetableLine line("A\x82\xA0\xB1\x95\x5C\xE0");
    // Five characters come from seven bytes: each double-byte pair counts once, and 0xB1 and the
    // lone trailing 0xE0 count as one character each.
    ASSERT_EQ(line.length(), 5U);
    EXPECT_EQ(line.code(1), 0x41);
    // A double-byte character's expected code is its two bytes read lead byte first, less 0x10000,
    // cast to CharacterCode.
    EXPECT_EQ(line.code(2), static_cast<CharacterCode>(0x82A0 - 0x10000));
    EXPECT_EQ(line.code(3), 0xB1);
    EXPECT_EQ(line.code(4), static_cast<CharacterCode>(0x955C - 0x10000));
    EXPECT_EQ(line.code(5), 0xE0);
    EXPECT_EQ(line.bytes().size(), 7U);
}

TEST(TimetableLine, FindsCharactersNotTrailBytes) {
    const TimetableLine line("\x95\x5C\\:");  // "表" whose trail byte is 0x5C, then "\" and ":"
    // Positions are 1-based and 0 means not found, so the trail byte 0x5C inside the first
    // character is not matched and the real backslash is character 2.
    EXPECT_EQ(line.find('\\'), 2U);
    EXPECT_EQ(line.find(':'), 3U);
    EXPECT_EQ(line.find('#'), 0U);
    EXPECT_TRUE(TimetableLine("[MON][SUN]").contains("[SUN]"));
    EXPECT_FALSE(TimetableLine("[\x81[SUN]").contains("[SUN]"));  // "[" inside "ー" (81 5B)
    EXPECT_FALSE(TimetableLine("[SUN").contains("[SUN]"));
}

TEST(DigitAt, IsFalseOutsideTheLine) {
    const TimetableLine line("a5");
    // Position 0 and a position past the last character are both outside the line and read as no
    // digit.
    EXPECT_FALSE(digitAt(line, 1));
    EXPECT_TRUE(digitAt(line, 2));
    EXPECT_FALSE(digitAt(line, 3));
    EXPECT_FALSE(digitAt(line, 0));
    EXPECT_FALSE(digitAt(TimetableLine("\x82\x4F"), 1));  // full-width "０" is not a digit
}

TEST(SkipBlanks, SkipsControlSpacesAndDoubleByteCharacters) {
    const TimetableLine line(" \t\x01\x82\xA0\x81\x40x");
    std::size_t pos = 1;
    EXPECT_TRUE(skipBlanks(line, pos));
    // Starting from 1, the space, tab, control byte and both double-byte characters are passed,
    // leaving pos on "x", which is character 6.
    EXPECT_EQ(pos, 6U);
    EXPECT_TRUE(skipBlanks(line, pos));  // already on a character
    EXPECT_EQ(pos, 6U);

    const TimetableLine blanks(" \x82\xA0 ");
    pos = 1;
    // With only blanks left, pos stops one past the last character, here 4 on a three-character
    // line, and the result is false.
    EXPECT_FALSE(skipBlanks(blanks, pos));
    EXPECT_EQ(pos, 4U);
}

TEST(ReadDigits, ReadsTheRunAndStopsAfterIt) {
    const TimetableLine line("a0123b");
    std::size_t pos = 2;
    // The run "0123" from character 2 gives 123 and leaves pos on "b" at 6; an empty run gives 0
    // and leaves pos where it was.
    EXPECT_EQ(readDigits(line, pos), 123);
    EXPECT_EQ(pos, 6U);
    EXPECT_EQ(readDigits(line, pos), 0);  // empty run
    EXPECT_EQ(pos, 6U);
}

TEST(ReadDigits, SaturatesInsteadOfOverflowing) {
    const TimetableLine line("1234567890123456789012345678901234567890x");
    std::size_t pos = 1;
    EXPECT_EQ(readDigits(line, pos), kSaturatedNumber);
    EXPECT_EQ(pos, 41U);
    // digitRunText shows this long run as its first ten digits followed by an ellipsis.
    EXPECT_EQ(digitRunText(line, 1, 41), "1234567890…");

    const TimetableLine limit("2147483647 2147483648");
    pos = 1;
    // 2147483647 is read exactly, while 2147483648, one more, already gives kSaturatedNumber.
    EXPECT_EQ(readDigits(limit, pos), 2147483647);
    pos = 12;
    EXPECT_EQ(readDigits(limit, pos), kSaturatedNumber);
}

}  // namespace
}  // namespace tavenmori
