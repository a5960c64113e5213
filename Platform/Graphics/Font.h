#pragma once
// Fonts and text measuring through Pango. Sizes are in points; one point is one pixel at scale 1.

#include "CGGeometry.h"

#include <cstddef>
#include <string>

enum class TextAlignment { Left, Center, Right };
enum class LineBreak { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

struct FontMetrics {
    CGFloat ascender = 0;   // above the baseline, positive
    CGFloat descender = 0;  // below the baseline, negative as the platform gives it
    CGFloat lineHeight = 0;
};

// A font as a value: family, size and weight. "DejaVu Sans" with fontconfig's fallback for
// missing glyphs and families.
struct Font {
    std::string family = "DejaVu Sans";
    CGFloat pointSize = 17;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;

    static Font system(CGFloat size) { return Font{"DejaVu Sans", size, false, false}; }
    static Font boldSystem(CGFloat size) { return Font{"DejaVu Sans", size, true, false}; }

    FontMetrics metrics() const;
    // The size a text takes: one line when numberOfLines is 1 (width unbounded unless maxWidth > 0),
    // wrapped at maxWidth otherwise (0 lines: as many as it needs). Heights are whole lines.
    CGSize sizeOfText(const std::string& utf8, CGFloat maxWidth = 0, int numberOfLines = 1,
                      LineBreak lineBreak = LineBreak::TailTruncation) const;
    // Caret placement in one line of text (text fields): the x of the caret before a byte index,
    // and the byte index nearest to an x (a click in the text).
    CGFloat offsetOfIndex(const std::string& utf8, std::size_t byteIndex) const;
    std::size_t indexAtOffset(const std::string& utf8, CGFloat x) const;
    // Key for caches.
    std::string cacheKey() const;
};
