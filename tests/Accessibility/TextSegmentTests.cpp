// A text read by a screen reader by character, word, sentence and line: the segment at an
// offset, before it and after it, as ATK's boundaries define them.

#include "AccessibilityTextSegments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {
using Boundary = AccessibilityTextSegments::Boundary;
using Place = AccessibilityTextSegments::Place;

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

struct Case {
    const char* text;
    long offset;
    Boundary boundary;
    Place place;
    const char* expected;
    long start;
};

void PrintTo(const Case& c, std::ostream* out)
{
    static const char* boundaries[] = {"char", "word start", "word end", "sentence start", "sentence end", "line start", "line end"};
    static const char* places[] = {"before", "at", "after"};
    *out << '"' << c.text << "\" " << boundaries[static_cast<int>(c.boundary)] << ' ' << places[static_cast<int>(c.place)] << ' '
         << c.offset;
}

class TextSegments : public testing::TestWithParam<Case> {};

TEST_P(TextSegments, GiveTheSegmentAtBeforeAndAfterTheOffset)
{
    const Case& c = GetParam();
    auto text = AccessibilityTextSegments::decode(c.text);
    auto segment = AccessibilityTextSegments::segment(text, c.offset, c.boundary, c.place);
    EXPECT_EQ(utf8(text.substr(static_cast<std::size_t>(segment.start), static_cast<std::size_t>(segment.end - segment.start))),
              c.expected);
    EXPECT_EQ(segment.start, c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, TextSegments,
    testing::Values(
        // Characters: the one at the offset; none at the end; a combining mark with its letter.
        Case{"Pay rent", 0, Boundary::Character, Place::At, "P", 0}, Case{"Pay rent", 8, Boundary::Character, Place::At, "", 8},
        Case{"Pay rent", 8, Boundary::Character, Place::Before, "t", 7}, Case{"Pay rent", 0, Boundary::Character, Place::Before, "", 0},
        Case{"Pay rent", 7, Boundary::Character, Place::After, "", 8}, Case{"e\u0301t\u00e9", 0, Boundary::Character, Place::At, "e\u0301", 0},
        Case{"e\u0301t\u00e9", 2, Boundary::Character, Place::At, "t", 2},
        // Words from their start: the word and the spaces after it; the last word at the end.
        Case{"Pay the rent", 1, Boundary::WordStart, Place::At, "Pay ", 0}, Case{"Pay the rent", 3, Boundary::WordStart, Place::At, "Pay ", 0},
        Case{"Pay the rent", 4, Boundary::WordStart, Place::At, "the ", 4}, Case{"Pay the rent", 12, Boundary::WordStart, Place::At, "rent", 8},
        Case{"Pay the rent", 5, Boundary::WordStart, Place::Before, "Pay ", 0}, Case{"Pay the rent", 5, Boundary::WordStart, Place::After, "rent", 8},
        Case{"Pay the rent", 1, Boundary::WordStart, Place::Before, "", 0}, Case{"Pay the rent", 9, Boundary::WordStart, Place::After, "", 12},
        Case{"  lead", 0, Boundary::WordStart, Place::At, "  ", 0}, Case{"don't stop", 2, Boundary::WordStart, Place::At, "don't ", 0},
        Case{"café, now", 2, Boundary::WordStart, Place::At, "café, ", 0},
        // Words to their end: the spaces before the word and the word.
        Case{"Pay the rent", 1, Boundary::WordEnd, Place::At, "Pay", 0}, Case{"Pay the rent", 4, Boundary::WordEnd, Place::At, " the", 3},
        Case{"Pay the rent", 5, Boundary::WordEnd, Place::After, " rent", 7}, Case{"Pay the rent", 5, Boundary::WordEnd, Place::Before, "Pay", 0},
        // Sentences and lines.
        Case{"Buy milk. Then call! Ok", 3, Boundary::SentenceStart, Place::At, "Buy milk. ", 0},
        Case{"Buy milk. Then call! Ok", 12, Boundary::SentenceStart, Place::At, "Then call! ", 10},
        Case{"Buy milk. Then call! Ok", 12, Boundary::SentenceEnd, Place::At, " Then call!", 9},
        Case{"Buy milk. Then call! Ok", 12, Boundary::SentenceStart, Place::After, "Ok", 21},
        Case{"v1.2 ok", 3, Boundary::SentenceStart, Place::At, "v1.2 ok", 0},
        Case{"Pay rent", 3, Boundary::LineStart, Place::At, "Pay rent", 0}, Case{"Pay rent", 8, Boundary::LineStart, Place::At, "Pay rent", 0},
        Case{"Pay rent", 3, Boundary::LineStart, Place::After, "", 8}, Case{"one\ntwo", 5, Boundary::LineStart, Place::At, "two", 4},
        Case{"one\ntwo", 5, Boundary::LineStart, Place::Before, "one\n", 0}, Case{"one\ntwo", 1, Boundary::LineEnd, Place::At, "one", 0},
        Case{"one\ntwo", 5, Boundary::LineEnd, Place::At, "\ntwo", 3},
        // An empty text has one empty segment of every kind.
        Case{"", 0, Boundary::WordStart, Place::At, "", 0}, Case{"", 0, Boundary::LineStart, Place::At, "", 0},
        Case{"", 3, Boundary::Character, Place::After, "", 0}));

TEST(TextSegmentDecoding, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    EXPECT_EQ(AccessibilityTextSegments::decode("a\xff" "b"), (std::u32string{U'a', 0xFFFD, U'b'}));
    EXPECT_EQ(AccessibilityTextSegments::decode("\xe2\x82"), (std::u32string{0xFFFD, 0xFFFD}));
}
}  // namespace
