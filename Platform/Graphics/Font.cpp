/*
 * Answers a font's measuring questions through the shared TextEngine and adds the rounding and
 * empty-text rules that callers see.
 */
#include "Font.h"

#include "TextEngine.h"

#include <cmath>

FontMetrics Font::metrics() const { return TextEngine::shared().metrics(*this); }

CGSize Font::sizeOfText(const std::string& utf8, CGFloat maxWidth, int numberOfLines, LineBreak lineBreak) const
{
    // A negative maxWidth becomes 0, the same as no limit. Layout is done at scale 1, so the size
    // does not depend on a canvas.
    TextLayoutRequest request{*this, maxWidth > 0 ? maxWidth : 0, numberOfLines, lineBreak, TextAlignment::Left};
    CGSize size = TextEngine::logicalSize(TextEngine::shared().layout(utf8, request, 1));
    // Whole points, as the platform's measuring gives them, never wider than allowed.
    CGFloat width = std::ceil(size.width);
    // Rounding up can pass the limit: 100.2 measured under a limit of 100.5 becomes 101 and is cut
    // back to 100.5.
    if (maxWidth > 0 && width > maxWidth) width = maxWidth;
    CGFloat height = std::ceil(size.height);
    // Empty text has no width but keeps the height of one line.
    if (utf8.empty()) {
        width = 0;
        height = std::ceil(metrics().lineHeight);
    }
    return CGSizeMake(width, height);
}

CGFloat Font::offsetOfIndex(const std::string& utf8, std::size_t byteIndex) const
{
    return TextEngine::shared().offsetOfIndex(utf8, *this, byteIndex);
}

std::size_t Font::indexAtOffset(const std::string& utf8, CGFloat x) const
{
    return TextEngine::shared().indexAtOffset(utf8, *this, x);
}

std::string Font::cacheKey() const
{
    std::string key = family;
    key += '/';
    // to_string writes six decimals, so bold 17-point text in the default family gives "DejaVu
    // Sans/17.000000/b".
    key += std::to_string(pointSize);
    if (bold) key += "/b";
    if (italic) key += "/i";
    return key;
}
