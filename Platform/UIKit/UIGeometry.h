#pragma once
// UIKit's additions to the rectangle geometry: edge insets (top, left, bottom, right), as buttons,
// text areas and scroll views use them.

#include "CGGeometry.h"

#include <algorithm>

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

inline constexpr UIEdgeInsets UIEdgeInsetsZero{};

inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right)
{
    return {top, left, bottom, right};
}

inline bool UIEdgeInsetsEqualToEdgeInsets(const UIEdgeInsets& a, const UIEdgeInsets& b) { return a == b; }

inline CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i)
{
    return CGRectMake(r.origin.x + i.left, r.origin.y + i.top, std::max<CGFloat>(0, r.size.width - i.left - i.right),
                      std::max<CGFloat>(0, r.size.height - i.top - i.bottom));
}
