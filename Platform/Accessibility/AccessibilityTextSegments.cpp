#include "AccessibilityTextSegments.h"

#include <glib.h>

#include <algorithm>
#include <vector>

namespace {
using Boundary = AccessibilityTextSegments::Boundary;

// Letters, digits, marks and connectors ("don't" and "snake_case" are one word each: an
// apostrophe between letters joins them).
bool isWordCharacter(const std::u32string& text, std::size_t i)
{
    gunichar c = text[i];
    if (g_unichar_isalnum(c) || g_unichar_ismark(c) || c == '_') return true;
    if ((c == '\'' || c == 0x2019) && i > 0 && i + 1 < text.size())
        return g_unichar_isalnum(text[i - 1]) && g_unichar_isalnum(text[i + 1]);
    return false;
}
bool isSentenceEnd(gunichar c) { return c == '.' || c == '!' || c == '?' || c == 0x2026 || c == 0x3002; }
bool isLineBreak(gunichar c) { return c == '\n' || c == 0x2028 || c == 0x2029; }
bool isSpace(gunichar c) { return g_unichar_isspace(c) && !isLineBreak(c); }

// The offsets where segments of that kind begin, the text's start and end included.
std::vector<long> boundaries(const std::u32string& text, Boundary boundary)
{
    const std::size_t n = text.size();
    std::vector<long> at{0};
    auto add = [&](std::size_t i) { at.push_back(static_cast<long>(i)); };
    for (std::size_t i = 1; i < n; ++i) {
        switch (boundary) {
        case Boundary::Character:
            // A combining mark stays with the character it marks.
            if (!g_unichar_ismark(text[i]) && text[i] != 0x200D && text[i - 1] != 0x200D) add(i);
            break;
        case Boundary::WordStart:
            if (isWordCharacter(text, i) && !isWordCharacter(text, i - 1)) add(i);
            break;
        case Boundary::WordEnd:
            if (!isWordCharacter(text, i) && isWordCharacter(text, i - 1)) add(i);
            break;
        case Boundary::SentenceStart:
            // After a line break, or after the spaces that follow a sentence's end.
            if (isLineBreak(text[i - 1]) && !isLineBreak(text[i])) add(i);
            else if (!g_unichar_isspace(text[i]) && isSpace(text[i - 1])) {
                std::size_t j = i - 1;
                while (j > 0 && isSpace(text[j])) --j;
                if (isSentenceEnd(text[j])) add(i);
            }
            break;
        case Boundary::SentenceEnd:
            if (isLineBreak(text[i]) && !isLineBreak(text[i - 1])) add(i);
            else if (isSentenceEnd(text[i - 1]) && g_unichar_isspace(text[i])) add(i);
            break;
        case Boundary::LineStart:
            if (isLineBreak(text[i - 1])) add(i);
            break;
        case Boundary::LineEnd:
            if (isLineBreak(text[i])) add(i);
            break;
        }
    }
    if (n > 0) add(n);
    return at;
}
}  // namespace

std::u32string AccessibilityTextSegments::decode(const std::string& utf8)
{
    std::u32string text;
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            text.push_back(0xFFFD);
            ++p;
            continue;
        }
        text.push_back(c);
        p = g_utf8_next_char(p);
    }
    return text;
}

AccessibilityTextSegments::Segment AccessibilityTextSegments::segment(const std::u32string& text, long offset, Boundary boundary,
                                                                      Place place)
{
    const long n = static_cast<long>(text.size());
    offset = std::clamp(offset, 0L, n);
    std::vector<long> at = boundaries(text, boundary);
    // The segment holding offset: the last that starts at or before it (at the end: the last one,
    // but for characters, which have none there).
    long index = static_cast<long>(std::upper_bound(at.begin(), at.end(), offset) - at.begin()) - 1;
    long segments = static_cast<long>(at.size()) - 1;
    if (offset == n && (boundary == Boundary::Character || segments == 0)) index = segments;
    else index = std::min(index, segments - 1);
    if (place == Place::Before) --index;
    if (place == Place::After) ++index;
    if (index < 0) return {0, 0};
    if (index >= segments) return {n, n};
    return {at[static_cast<std::size_t>(index)], at[static_cast<std::size_t>(index) + 1]};
}
