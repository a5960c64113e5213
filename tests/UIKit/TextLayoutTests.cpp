// Laid-out text as an editor asks it: caret positions over grapheme clusters (combining marks,
// emoji sequences, flags), right-to-left runs, words, points to indexes and back across lines,
// range rectangles, and bytes that are not UTF-8.

#include "TextLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct CaretCase {
    const char* name;
    const char* text;
    std::vector<std::size_t> positions;  // every caret position, in bytes, in order
};
void PrintTo(const CaretCase& c, std::ostream* out) { *out << c.name; }

class TextLayoutCarets : public ::testing::TestWithParam<CaretCase> {};

TEST_P(TextLayoutCarets, StepOverWholeGraphemesBothWays)
{
    const CaretCase& c = GetParam();
    TextLayout layout(c.text, Font::system(17));
    std::vector<std::size_t> forward{0};
    for (std::size_t i = 0; i < layout.text().size();) forward.push_back(i = layout.nextCaretPosition(i));
    EXPECT_EQ(forward, c.positions);
    std::vector<std::size_t> backward{layout.text().size()};
    for (std::size_t i = layout.text().size(); i > 0;) backward.insert(backward.begin(), i = layout.previousCaretPosition(i));
    EXPECT_EQ(backward, c.positions);
    // From inside a cluster (a byte or code point that is no caret position) to its neighbours.
    for (std::size_t k = 1; k < c.positions.size(); ++k)
        for (std::size_t inside = c.positions[k - 1] + 1; inside < c.positions[k]; ++inside) {
            EXPECT_EQ(layout.nextCaretPosition(inside), c.positions[k]) << "from " << inside;
            EXPECT_EQ(layout.previousCaretPosition(inside), c.positions[k - 1]) << "from " << inside;
        }
    // Every caret position maps back to itself through its caret's rectangle.
    for (std::size_t p : c.positions) {
        CGRect caret = layout.caretRect(p);
        EXPECT_EQ(layout.indexAtPoint(CGPointMake(caret.origin.x, CGRectGetMidY(caret))), p) << "at " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextLayoutCarets,
    ::testing::Values(CaretCase{"Ascii", "abc", {0, 1, 2, 3}},
                      CaretCase{"CombiningMarks", "e\xCC\x81o\xCC\x88\xCC\xA3x", {0, 3, 8, 9}},
                      CaretCase{"EmojiWithSkinTone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx", {0, 8, 9}},
                      CaretCase{"Flags", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {0, 8, 16}},
                      CaretCase{"ZwjFamily", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", {0, 18}},
                      CaretCase{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {0, 2, 4, 6, 8}},
                      CaretCase{"NotUtf8", "a\xFF" "b", {0, 1, 4, 5}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TextLayout, InvalidBytesBecomeReplacementCharacters)
{
    TextLayout layout("a\xFF" "b\xC3", Font::system(17));
    EXPECT_EQ(layout.text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(TextLayout, BackspaceTakesTheGraphemeOrTheScriptsLastPart)
{
    struct Case {
        const char* text;
        std::size_t from, expected;
    } cases[] = {
        {"ae\xCC\x81", 4, 1},                          // e + combining acute: the whole letter
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 8, 0},    // thumbs up + skin tone: the whole emoji
        {"\xE0\xA4\x95\xE0\xA4\xBF", 6, 3},            // Devanagari ka + vowel sign i: the sign only
        {"ab", 0, 0},
    };
    for (const Case& c : cases) {
        TextLayout layout(c.text, Font::system(17));
        EXPECT_EQ(layout.backspaceDeletionStart(c.from), c.expected) << c.text;
    }
}

TEST(TextLayout, ArrowsMoveOnScreenThroughRightToLeftText)
{
    // Hebrew starts at the right: Left goes forward through the text, Right back.
    TextLayout hebrew("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Font::system(17));
    EXPECT_TRUE(hebrew.isRightToLeft());
    EXPECT_GT(hebrew.caretRect(0).origin.x, hebrew.caretRect(8).origin.x);
    EXPECT_EQ(hebrew.caretPositionMovedVisually(0, false), 2u);
    EXPECT_EQ(hebrew.caretPositionMovedVisually(4, true), 2u);
    EXPECT_EQ(hebrew.caretPositionMovedVisually(0, true), 0u) << "past the visual end";

    TextLayout latin("ab", Font::system(17));
    EXPECT_FALSE(latin.isRightToLeft());
    EXPECT_EQ(latin.caretPositionMovedVisually(0, true), 1u);
    EXPECT_EQ(latin.caretPositionMovedVisually(2, true), 2u);
    // A flag is one step.
    TextLayout flags("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", Font::system(17));
    EXPECT_EQ(flags.caretPositionMovedVisually(0, true), 8u);
}

TEST(TextLayout, WordsAsTheScriptBreaksThem)
{
    // "hello" 0-5, the comma 5, a space 6, "wörld" 7-13 (ö is two bytes), two spaces, "foo" 15-18.
    TextLayout layout("hello, w\xC3\xB6rld  foo", Font::system(17));
    struct Case {
        std::size_t index, previousStart, nextEnd, wordStart, wordEnd;
    } cases[] = {
        {0, 0, 5, 0, 5},     // at a word's start
        {3, 0, 5, 0, 5},     // inside it
        {5, 0, 13, 0, 5},    // just after it: that word; the next end is the next word's
        {6, 0, 13, 6, 7},    // the space after the comma: itself
        {10, 7, 13, 7, 13},  // inside "wörld", past the two-byte ö
        {9, 7, 13, 7, 13},   // inside the ö's bytes
        {15, 7, 18, 15, 18},
        {18, 15, 18, 15, 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout.previousWordStart(c.index), c.previousStart) << "from " << c.index;
        EXPECT_EQ(layout.nextWordEnd(c.index), c.nextEnd) << "from " << c.index;
        EXPECT_EQ(layout.wordRangeAt(c.index), std::make_pair(c.wordStart, c.wordEnd)) << "at " << c.index;
    }
}

TEST(TextLayout, PointsAndRangesAcrossWrappedLines)
{
    TextLayout layout("one two three four", Font::system(17), 60);
    ASSERT_GT(layout.size().height, 2 * layout.caretRect(0).size.height) << "the text did not wrap";
    // Each caret position, found again from the middle of its caret, on whichever line it is.
    for (std::size_t i = 0; i <= layout.text().size(); i = layout.nextCaretPosition(i)) {
        CGRect caret = layout.caretRect(i);
        std::size_t found = layout.indexAtPoint(CGPointMake(caret.origin.x, CGRectGetMidY(caret)));
        // A wrap point is the end of one line and the start of the next: either answer is that place.
        EXPECT_TRUE(found == i || layout.caretRect(found).origin.y != caret.origin.y || layout.text()[i - 1] == ' ')
            << i << " -> " << found;
        if (i == layout.text().size()) break;
    }
    EXPECT_EQ(layout.indexAtPoint(CGPointMake(-50, -50)), 0u);
    EXPECT_EQ(layout.indexAtPoint(CGPointMake(1000, 1000)), layout.text().size());

    // "two three": over two lines, one rectangle each, one below the other.
    auto rects = layout.rectsForRange(4, 13);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_LT(rects[0].origin.y, rects[1].origin.y);
    EXPECT_GT(rects[0].size.width, 0);
    EXPECT_TRUE(layout.rectsForRange(5, 5).empty());
    EXPECT_EQ(layout.rectsForRange(13, 4).size(), 2u) << "a reversed range is the same range";
}

}  // namespace
