#include "conversion/cp932.h"

#include <gtest/gtest.h>

namespace tavenmori {
namespace {

TEST(Utf8ToCp932, ConvertsJapaneseText) {
    const auto result = utf8ToCp932("A森駅前ｱ〜");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "A\x90\x58\x89\x77\x91\x4F\xB1\x81\x60");
}

TEST(Utf8ToCp932, GivesTheOffsetOfACharacterCp932CannotHold) {
    const auto result = utf8ToCp932(
        "ab\xF0\x9F\x98\x80"
        "c");  // an emoji after two letters
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().offset, 2U);

    const auto cut = utf8ToCp932("ab\xE6\xA3");  // a sequence cut short at the end
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().offset, 2U);
}

TEST(Cp932ToUtf8, ConvertsAndReplacesInvalidBytes) {
    EXPECT_EQ(cp932ToUtf8("\x95\xBD\x93\xFA 5:10"), "平日 5:10");
    EXPECT_EQ(cp932ToUtf8("a\xA0"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");                                    // 0xA0 is no CP932 character
    EXPECT_EQ(cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");  // a lead byte at the very end
    EXPECT_EQ(cp932ToUtf8(""), "");
}

}  // namespace
}  // namespace tavenmori
