#include "PixelTestSupport.h"

#include <algorithm>
#include <cmath>

namespace mirelda::test {

PixelRGBA pixelAt(const Canvas& canvas, CGFloat x, CGFloat y)
{
    // The cast cuts towards zero: 10.75 points at scale 2 is 21.5, which reads pixel 21.
    return canvas.pixel(static_cast<int>(x * canvas.scale()), static_cast<int>(y * canvas.scale()));
}

CGRect PixelBox::inPoints(double scale) const
{
    if (empty()) return CGRectZero;
    auto s = static_cast<CGFloat>(scale);
    // Pixels 20 to 39 at scale 2 give x = 10 and a width of 20 / 2 = 10.
    return CGRectMake(static_cast<CGFloat>(minX) / s, static_cast<CGFloat>(minY) / s, static_cast<CGFloat>(width()) / s,
                      static_cast<CGFloat>(height()) / s);
}

PixelBox inkBox(const Canvas& canvas, const std::function<bool(PixelRGBA)>& isInk)
{
    // Starts inside out, so the first ink pixel sets all four edges.
    PixelBox box;
    for (int y = 0; y < canvas.pixelHeight(); ++y)
        for (int x = 0; x < canvas.pixelWidth(); ++x)
            if (isInk(canvas.pixel(x, y))) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

namespace {
// The pixel range of an area in points, clamped to the canvas.
template <typename Visit>
void forEachPixel(const Canvas& canvas, CGRect area, Visit visit)
{
    double s = canvas.scale();
    // Rounding outwards takes in partly covered pixels: 10.25 to 15.25 at scale 2 is 20.5 to 30.5,
    // so pixels 20 to 30 are visited.
    int x0 = std::max(0, static_cast<int>(std::floor(area.origin.x * s)));
    int y0 = std::max(0, static_cast<int>(std::floor(area.origin.y * s)));
    int x1 = std::min(canvas.pixelWidth(), static_cast<int>(std::ceil(CGRectGetMaxX(area) * s)));
    int y1 = std::min(canvas.pixelHeight(), static_cast<int>(std::ceil(CGRectGetMaxY(area) * s)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) visit(canvas.pixel(x, y));
}
}  // namespace

PixelRGBA darkestPixel(const Canvas& canvas, CGRect area)
{
    // White is also the answer when the area holds no pixels; on a tie the first pixel found
    // stays.
    PixelRGBA darkest{255, 255, 255, 255};
    forEachPixel(canvas, area, [&](PixelRGBA p) {
        if (p.r + p.g + p.b < darkest.r + darkest.g + darkest.b) darkest = p;
    });
    return darkest;
}

int countPixels(const Canvas& canvas, CGRect area, const std::function<bool(PixelRGBA)>& predicate)
{
    int count = 0;
    forEachPixel(canvas, area, [&](PixelRGBA p) { count += predicate(p) ? 1 : 0; });
    return count;
}

int differingPixels(const Canvas& a, const Canvas& b, int tolerance)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int count = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            PixelRGBA p = a.pixel(x, y), q = b.pixel(x, y);
            // near() looks at the colours only, so alpha is compared separately.
            if (!near(p, q.r, q.g, q.b, tolerance) || std::abs(int(p.a) - int(q.a)) > tolerance) ++count;
        }
    return count;
}

double contrastRatio(PixelRGBA a, PixelRGBA b)
{
    auto channel = [](unsigned char c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](PixelRGBA p) { return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b); };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace mirelda::test
