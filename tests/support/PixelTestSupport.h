#pragma once
// Reading pixels back in tests: the pixel under a point, colours compared with a tolerance, the
// box of the pixels that were drawn, and two renders compared. The colour helpers take any pixel
// with r, g and b (a canvas's PixelRGBA, a window screenshot's pixel).

#include "CGGeometry.h"
#include "Canvas.h"
#include "Color.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace mirelda::test {

// The pixel under a point (in points) of the canvas.
PixelRGBA pixelAt(const Canvas& canvas, CGFloat x, CGFloat y);

// Each channel within tolerance of r, g, b.
template <typename Pixel>
bool near(const Pixel& p, int r, int g, int b, int tolerance = 4)
{
    return std::abs(int(p.r) - r) <= tolerance && std::abs(int(p.g) - g) <= tolerance &&
           std::abs(int(p.b) - b) <= tolerance;
}
template <typename Pixel>
bool isWhite(const Pixel& p, int atLeast = 245)
{
    return int(p.r) >= atLeast && int(p.g) >= atLeast && int(p.b) >= atLeast;
}
template <typename Pixel>
bool isDark(const Pixel& p)
{
    return int(p.r) + int(p.g) + int(p.b) < 300;
}
// "(r, g, b)" for failure messages.
template <typename Pixel>
std::string describe(const Pixel& p)
{
    return "(" + std::to_string(int(p.r)) + ", " + std::to_string(int(p.g)) + ", " + std::to_string(int(p.b)) + ")";
}

// The box of the canvas's pixels that satisfy isInk, in pixels; empty when there are none.
struct PixelBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < minX; }
    int width() const { return empty() ? 0 : maxX - minX + 1; }
    int height() const { return empty() ? 0 : maxY - minY + 1; }
    // In points of a canvas of that scale; CGRectZero when empty.
    CGRect inPoints(double scale) const;
};
PixelBox inkBox(const Canvas& canvas, const std::function<bool(PixelRGBA)>& isInk);

// The darkest pixel (least r + g + b) of an area given in points.
PixelRGBA darkestPixel(const Canvas& canvas, CGRect area);
// How many pixels of an area given in points satisfy the predicate.
int countPixels(const Canvas& canvas, CGRect area, const std::function<bool(PixelRGBA)>& predicate);

// WCAG's contrast ratio of two colours (1 to 21), from their relative luminances.
double contrastRatio(PixelRGBA a, PixelRGBA b);

// How many pixels of two renders of the same size differ by more than tolerance in a channel
// (alpha included); -1 when their sizes differ.
int differingPixels(const Canvas& a, const Canvas& b, int tolerance = 0);

}  // namespace mirelda::test
