#pragma once
// One animated property of a view: a value moving from one end to the other over a time, eased by
// a curve, as part of an animation block (whose completion waits for it). The same template
// serves every animatable property; a value type takes part by having an interpolation here.

#include "CGGeometry.h"
#include "Color.h"
#include "UIAnimator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

// Linear mixes, t from 0 (a) to 1 (b).
inline double UIViewAnimationInterpolate(double a, double b, double t) { return a + (b - a) * t; }

inline CGFloat UIViewAnimationInterpolate(CGFloat a, CGFloat b, double t)
{
    return static_cast<CGFloat>(a + (b - a) * t);
}

inline CGPoint UIViewAnimationInterpolate(CGPoint a, CGPoint b, double t)
{
    return {UIViewAnimationInterpolate(a.x, b.x, t), UIViewAnimationInterpolate(a.y, b.y, t)};
}

inline CGRect UIViewAnimationInterpolate(CGRect a, CGRect b, double t)
{
    return {UIViewAnimationInterpolate(a.origin, b.origin, t),
            {UIViewAnimationInterpolate(a.size.width, b.size.width, t),
             UIViewAnimationInterpolate(a.size.height, b.size.height, t)}};
}

// Colours mix channel by channel in RGBA.
inline Color UIViewAnimationInterpolate(const Color& a, const Color& b, double t)
{
    return {UIViewAnimationInterpolate(a.r, b.r, t), UIViewAnimationInterpolate(a.g, b.g, t),
            UIViewAnimationInterpolate(a.b, b.b, t), UIViewAnimationInterpolate(a.a, b.a, t)};
}

// Transforms mix by their parts (scale, rotation, shear, translation), as the platform's
// animations do: a quarter turn passes through an eighth of a turn at half way, at full size,
// where mixing the matrices' numbers would shrink the view.
namespace UIViewAnimationDetail {
struct TransformParts {
    double scaleX, scaleY, angle, shear, tx, ty;
};

inline TransformParts decompose(const CGAffineTransform& t)
{
    // t = scale(sx, sy) . shear . rotation(angle), with the rows of the matrix (a, b) and (c, d).
    double a = t.a, b = t.b, c = t.c, d = t.d;
    double sx = std::hypot(a, b);
    double angle = sx > 0 ? std::atan2(b, a) : 0;
    double cosA = std::cos(angle), sinA = std::sin(angle);
    // The second row in the rotated frame: (c, d) = shear * sy * (cos, sin) + sy * (-sin, cos).
    double sy = -c * sinA + d * cosA;
    double shear = sy != 0 ? (c * cosA + d * sinA) / sy : 0;
    return {sx, sy, angle, shear, t.tx, t.ty};
}

inline CGAffineTransform recompose(const TransformParts& p)
{
    double cosA = std::cos(p.angle), sinA = std::sin(p.angle);
    auto f = [](double v) { return static_cast<CGFloat>(v); };
    return {f(p.scaleX * cosA), f(p.scaleX * sinA), f(p.scaleY * (p.shear * cosA - sinA)),
            f(p.scaleY * (p.shear * sinA + cosA)), f(p.tx), f(p.ty)};
}
}  // namespace UIViewAnimationDetail

inline CGAffineTransform UIViewAnimationInterpolate(const CGAffineTransform& a, const CGAffineTransform& b, double t)
{
    using namespace UIViewAnimationDetail;
    if (a == b) return a;
    TransformParts p = decompose(a), q = decompose(b);
    // The shorter way round.
    double turn = q.angle - p.angle;
    if (turn > std::numbers::pi) q.angle -= 2 * std::numbers::pi;
    if (turn < -std::numbers::pi) q.angle += 2 * std::numbers::pi;
    auto mix = [t](double x, double y) { return UIViewAnimationInterpolate(x, y, t); };
    return recompose({mix(p.scaleX, q.scaleX), mix(p.scaleY, q.scaleY), mix(p.angle, q.angle), mix(p.shear, q.shear),
                      mix(p.tx, q.tx), mix(p.ty, q.ty)});
}

template <typename Value>
struct UIViewPropertyAnimation {
    Value from;
    Value to;
    double start;  // the delay is already in it
    double duration;
    UIViewAnimationCurve curve;
    std::shared_ptr<UIAnimator::Group> group;

    bool hasEndedAt(double now) const { return now >= start + duration; }
    // The presentation value at a time: from before the start, to after the end.
    Value valueAt(double now) const
    {
        double t = duration > 0 ? (now - start) / duration : 1;
        if (t >= 1) return to;
        return UIViewAnimationInterpolate(from, to, UIViewAnimationCurveValue(curve, std::max(0.0, t)));
    }
};
