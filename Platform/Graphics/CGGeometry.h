/*
 * Gives the drawing code its value types for geometry and the arithmetic on them, with no state
 * and no allocation. Rectangles may carry negative sizes, so the functions that compare or combine
 * edges first pass them through CGRectStandardize() and then work with minimum and maximum edges.
 * Affine transforms are built by the Make functions, chained through CGAffineTransformConcat(),
 * and applied to points, sizes or whole rectangles.
 */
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
    // Compares field by field, so a rectangle and its mirrored form differ here;
    // CGRectEqualToRect() treats them as equal.
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
// Also the "no rectangle" result of the intersection, inset and integral functions. Its origin
// then says nothing about the inputs, so test such results with CGRectIsEmpty().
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
    // The origin moves to the opposite edge before the sign flips: x 10 with width -4 becomes x 6
    // with width 4, covering the same span.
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

// A negative size is not empty, since it stands for a mirrored rectangle; a single zero side is
// enough to make one empty.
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
    // A rectangle from 0 to 10 contains 0 but not 10. With zero width no x can pass both tests, so
    // an empty rectangle contains no point.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

inline bool CGRectContainsRect(const CGRect& outer, const CGRect& inner)
{
    CGRect a = CGRectStandardize(outer), b = CGRectStandardize(inner);
    // Shared edges count as contained, unlike the maximum edges in CGRectContainsPoint(), so a
    // rectangle contains itself.
    return b.origin.x >= a.origin.x && b.origin.y >= a.origin.y &&
           CGRectGetMaxX(b) <= CGRectGetMaxX(a) && CGRectGetMaxY(b) <= CGRectGetMaxY(a);
}

// The zero rectangle when they do not overlap (CoreGraphics gives the null rectangle there).
inline CGRect CGRectIntersection(const CGRect& ra, const CGRect& rb)
{
    CGRect a = CGRectStandardize(ra), b = CGRectStandardize(rb);
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that merely touch have x1 == x0 or y1 == y0 and count as apart. Spans 0 to 10 and
    // 6 to 20 overlap from 6 to 10, giving x 6 and width 4.
    if (x1 <= x0 || y1 <= y0) return CGRectZero;
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

inline bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

// An empty rectangle does not widen the union.
inline CGRect CGRectUnion(const CGRect& ra, const CGRect& rb)
{
    // When both are empty this line decides, and the result is rb, still empty but with its own
    // origin.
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
    // Tested on the standardized size, because a negative result would otherwise be read as a
    // mirrored rectangle. A width of 10 inset by 3 leaves 4; inset by 6 it would be -2, so the
    // zero rectangle comes back. Negative insets grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0) return CGRectZero;
    return r;
}

inline CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy)
{
    // The size keeps its sign: a mirrored rectangle stays mirrored after the move.
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}

// The smallest rectangle of whole numbers that contains r.
inline CGRect CGRectIntegral(const CGRect& rect)
{
    if (CGRectIsEmpty(rect)) return CGRectZero;
    CGRect r = CGRectStandardize(rect);
    // Both edges are rounded outwards and the size is taken from them; rounding the width alone
    // could cut off the far edge. From x 0.5 with width 1 the edges 0.5 and 1.5 become 0 and 2, so
    // the width is 2.
    CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    CGFloat x1 = std::ceil(CGRectGetMaxX(r)), y1 = std::ceil(CGRectGetMaxY(r));
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// An affine transform as CoreGraphics writes it: a point (x, y) maps to
// (a x + c y + tx, b x + d y + ty). Angles are radians; with y pointing down, as here, a positive
// angle turns clockwise on screen.
struct CGAffineTransform {
    // The defaults form the identity, so a default-constructed transform leaves points where they
    // are.
    CGFloat a = 1;
    CGFloat b = 0;
    CGFloat c = 0;
    CGFloat d = 1;
    CGFloat tx = 0;
    CGFloat ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return {a, b, c, d, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    CGFloat s = std::sin(angle), co = std::cos(angle);
    // A quarter turn gives about {0, 1, -1, 0}, which takes (1, 0) to (0, 1): from pointing right
    // to pointing down.
    return {co, s, -s, co, 0, 0};
}
inline constexpr CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
inline constexpr CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// An exact comparison: a rotation by a rounded full turn can miss the identity by a tiny sine
// term.
inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
inline bool CGAffineTransformEqualToTransform(const CGAffineTransform& t1, const CGAffineTransform& t2) { return t1 == t2; }

// t1 followed by t2.
inline constexpr CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    // Order matters. Scaling by 2 and then moving by 10 takes x = 3 to 16; moving first and then
    // scaling takes it to 26, because t2 also acts on t1's translation.
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The platform's "rotate / scale / translate t": the new step first, then t.
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
inline constexpr CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline constexpr CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty)
{
    // The offset is measured in t's own units: with t scaling by 2, translating by 5 adds 10 to
    // tx.
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
// The inverse; a transform that cannot be inverted (zero scale) comes back unchanged, as on the platform.
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    CGFloat det = t.a * t.d - t.b * t.c;
    // Tested before the divisions below, which would otherwise yield infinities or NaN. A caller
    // that must tell failure from success has to check the determinant itself.
    if (det == 0 || !std::isfinite(det)) return t;
    CGFloat a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The translation is undone through the inverted matrix: scale 2 with tx 10 inverts to scale
    // 0.5 with tx -5, which takes 16 back to 3.
    return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

inline constexpr CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t)
{
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
inline constexpr CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t)
{
    // A size has no position, so tx and ty are left out. The result can be negative, for example
    // after a half turn.
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
// The smallest rectangle that holds the transformed corners of rect.
inline CGRect CGRectApplyAffineTransform(const CGRect& rect, const CGAffineTransform& t)
{
    CGRect r = CGRectStandardize(rect);
    CGPoint corners[] = {CGPointApplyAffineTransform(r.origin, t),
                         CGPointApplyAffineTransform(CGPointMake(CGRectGetMaxX(r), r.origin.y), t),
                         CGPointApplyAffineTransform(CGPointMake(r.origin.x, CGRectGetMaxY(r)), t),
                         CGPointApplyAffineTransform(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)), t)};
    // The bounds start from a real corner, not from zero, so a rectangle far from the origin is
    // not stretched to reach it. A 4 by 2 rectangle at the origin, turned a quarter, becomes x -2,
    // y 0, width 2, height 4.
    CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const CGPoint& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
