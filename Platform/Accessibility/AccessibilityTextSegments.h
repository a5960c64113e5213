#pragma once
// A text cut into characters, words, sentences or lines, as screen readers read it (AtkText's
// boundaries): the segment at an offset, the one before it and the one after it. Offsets count
// characters (code points), as ATK's do.

#include <string>

class AccessibilityTextSegments {
public:
    enum class Boundary {
        Character,
        WordStart,      // a word and the spaces after it
        WordEnd,        // the spaces before a word and the word
        SentenceStart,  // a sentence and the spaces after it
        SentenceEnd,    // the spaces before a sentence and the sentence
        LineStart,      // a line and its line break
        LineEnd,        // the line break before a line and the line
    };
    enum class Place { Before, At, After };
    struct Segment {
        long start = 0, end = 0;
    };

    // [start, end) of the segment; an empty one at the text's end (or start) where there is none.
    static Segment segment(const std::u32string& text, long offset, Boundary boundary, Place place);
    static std::u32string decode(const std::string& utf8);
};
