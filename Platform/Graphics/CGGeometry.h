#pragma once
// CoreGraphics' rectangle geometry: points, sizes and rectangles in points, 32-bit floats.

#include <algorithm>
#include <cmath>

using CGFloat = float;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) { return {x, y}; }
inline constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) { return {width, height}; }
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    return {{x, y}, {width, height}};
}

// A rectangle with a negative width or height is read as its mirror, as CoreGraphics does.
inline CGRect CGRectStandardize(CGRect r)
{
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

inline CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }
inline CGFloat CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
inline CGFloat CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
inline CGFloat CGRectGetMaxX(const CGRect& r) { return CGRectGetMinX(r) + CGRectGetWidth(r); }
inline CGFloat CGRectGetMaxY(const CGRect& r) { return CGRectGetMinY(r) + CGRectGetHeight(r); }
inline CGFloat CGRectGetMidX(const CGRect& r) { return CGRectGetMinX(r) + CGRectGetWidth(r) / 2; }
inline CGFloat CGRectGetMidY(const CGRect& r) { return CGRectGetMinY(r) + CGRectGetHeight(r) / 2; }

inline bool CGRectIsEmpty(const CGRect& r) { return r.size.width == 0 || r.size.height == 0; }
inline bool CGRectEqualToRect(const CGRect& a, const CGRect& b)
{
    return CGRectStandardize(a) == CGRectStandardize(b);
}
inline bool CGPointEqualToPoint(const CGPoint& a, const CGPoint& b) { return a == b; }
inline bool CGSizeEqualToSize(const CGSize& a, const CGSize& b) { return a == b; }

// Half-open: the maximum edges are outside, so adjacent rectangles never both contain a point.
inline bool CGRectContainsPoint(const CGRect& rect, CGPoint p)
{
    CGRect r = CGRectStandardize(rect);
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

inline bool CGRectContainsRect(const CGRect& outer, const CGRect& inner)
{
    CGRect a = CGRectStandardize(outer), b = CGRectStandardize(inner);
    return b.origin.x >= a.origin.x && b.origin.y >= a.origin.y &&
           CGRectGetMaxX(b) <= CGRectGetMaxX(a) && CGRectGetMaxY(b) <= CGRectGetMaxY(a);
}

// The zero rectangle when they do not overlap (CoreGraphics gives the null rectangle there).
inline CGRect CGRectIntersection(const CGRect& ra, const CGRect& rb)
{
    CGRect a = CGRectStandardize(ra), b = CGRectStandardize(rb);
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (x1 <= x0 || y1 <= y0) return CGRectZero;
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

inline bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

// An empty rectangle does not widen the union.
inline CGRect CGRectUnion(const CGRect& ra, const CGRect& rb)
{
    if (CGRectIsEmpty(ra)) return CGRectStandardize(rb);
    if (CGRectIsEmpty(rb)) return CGRectStandardize(ra);
    CGRect a = CGRectStandardize(ra), b = CGRectStandardize(rb);
    CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

inline CGRect CGRectInset(const CGRect& rect, CGFloat dx, CGFloat dy)
{
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return CGRectZero;
    return r;
}

inline CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy)
{
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}

// The smallest rectangle of whole numbers that contains r.
inline CGRect CGRectIntegral(const CGRect& rect)
{
    if (CGRectIsEmpty(rect)) return CGRectZero;
    CGRect r = CGRectStandardize(rect);
    CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    CGFloat x1 = std::ceil(CGRectGetMaxX(r)), y1 = std::ceil(CGRectGetMaxY(r));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
