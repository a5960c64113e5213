// UTF-16 lengths and offsets of UTF-8 text (as text ranges are counted for delegates), and the
// repair of bytes that are not UTF-8.

#include "NSStringUTF8.h"

#include <gtest/gtest.h>

namespace {

TEST(StringUTF8, UTF16LengthsAndOffsetsCountAstralCodePointsTwice)
{
    struct Case {
        const char* text;
        std::size_t utf16Length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},                          // é: two bytes, one unit
        {"\xE6\x97\xA5", 1},                      // a CJK ideograph: three bytes, one unit
        {"\xF0\x9F\x91\x8D", 2},                  // an emoji: four bytes, a surrogate pair
        {"a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 5}, // a flag: two regional indicators
    };
    for (const Case& c : cases) EXPECT_EQ(NSUTF16Length(c.text), c.utf16Length) << c.text;

    std::string text = "a\xF0\x9F\x91\x8D" "b";  // a, emoji (units 1-2), b (unit 3)
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 0), 0u);
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 1), 1u);
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 2), 1u) << "inside the pair: the emoji's start";
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 3), 5u);
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 4), 6u);
    EXPECT_EQ(NSByteOffsetOfUTF16Offset(text, 99), 6u);
}

TEST(StringUTF8, BytesThatAreNotUTF8BecomeReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"plain \xC3\xA9\xF0\x9F\x91\x8D", "plain \xC3\xA9\xF0\x9F\x91\x8D"},
        {"a\xFF" "b", "a" + replacement + "b"},
        {"\xC3", replacement},                             // cut short
        {"\xC0\xAF", replacement + replacement},           // an overlong slash
        {"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // beyond U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character
    };
    for (const Case& c : cases) EXPECT_EQ(NSValidUTF8(c.bytes), c.expected) << c.bytes;
}

}  // namespace
