#include "UIScrollView.h"

#include "NSClassRegistry.h"
#include "NSLog.h"
#include "UIAnimationClock.h"
#include "UIAnimator.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIScrollView, UIView);

namespace {
// The bounds origin stays within this distance of the base: a float there steps by 1/2048 point.
constexpr double kRebaseDistance = 4096;
constexpr double kAnimatedScrollSeconds = 0.3;

bool isFinite(UIScrollOffset o) { return std::isfinite(o.x) && std::isfinite(o.y); }
}  // namespace

// A programmatic animated scroll: from the offset of its start to a target, eased.
struct UIScrollView::Tween {
    UIScrollOffset from;
    UIScrollOffset to;
    bool cancelled = false;
};

UIScrollView::UIScrollView() = default;
UIScrollView::~UIScrollView()
{
    if (tween_) tween_->cancelled = true;
}

std::shared_ptr<UIScrollView> UIScrollView::initWithFrame(CGRect frame)
{
    auto view = std::make_shared<UIScrollView>();
    view->setupWithFrame(frame);
    return view;
}

void UIScrollView::setupWithFrame(CGRect frame)
{
    UIView::setupWithFrame(frame);
    // What scrolls out of the bounds is not drawn, so a scroll only redraws the view itself.
    setClipsToBounds(true);
}

// ---- geometry -------------------------------------------------------------------------------

CGSize UIScrollView::contentSize() const
{
    return CGSizeMake(static_cast<CGFloat>(contentWidth_), static_cast<CGFloat>(contentHeight_));
}

void UIScrollView::setContentSize(CGSize size) { setExactContentSize(size.width, size.height); }

void UIScrollView::setExactContentSize(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height)) {
        NSLog("Ignoring a content size that is not a number for " + description());
        return;
    }
    width = std::max(0.0, width);
    height = std::max(0.0, height);
    if (width == contentWidth_ && height == contentHeight_) return;
    contentWidth_ = width;
    contentHeight_ = height;
    clampIfIdle();
}

void UIScrollView::setContentInset(UIEdgeInsets insets)
{
    if (!std::isfinite(insets.top) || !std::isfinite(insets.left) || !std::isfinite(insets.bottom) ||
        !std::isfinite(insets.right))
        return;
    if (insets == contentInset_) return;
    contentInset_ = insets;
    clampIfIdle();
}

UIScrollOffset UIScrollView::minimumContentOffset() const
{
    return UIScrollOffset{-static_cast<double>(contentInset_.left), -static_cast<double>(contentInset_.top)};
}

UIScrollOffset UIScrollView::maximumContentOffset() const
{
    UIScrollOffset lo = minimumContentOffset();
    CGSize size = bounds().size;
    return UIScrollOffset{std::max(lo.x, contentWidth_ + contentInset_.right - size.width),
                          std::max(lo.y, contentHeight_ + contentInset_.bottom - size.height)};
}

UIScrollOffset UIScrollView::clamped(UIScrollOffset o) const
{
    UIScrollOffset lo = minimumContentOffset(), hi = maximumContentOffset();
    return UIScrollOffset{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

bool UIScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

bool UIScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

CGPoint UIScrollView::contentOffset() const
{
    return CGPointMake(static_cast<CGFloat>(offset_.x), static_cast<CGFloat>(offset_.y));
}

void UIScrollView::setContentOffset(CGPoint offset) { setExactContentOffset(UIScrollOffset{offset.x, offset.y}); }

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    setExactContentOffset(UIScrollOffset{offset.x, offset.y}, animated);
}

void UIScrollView::setExactContentOffset(UIScrollOffset offset) { setExactContentOffset(offset, false); }

void UIScrollView::setExactContentOffset(UIScrollOffset offset, bool animated)
{
    if (!isFinite(offset)) {
        NSLog("Ignoring a content offset that is not a number for " + description());
        return;
    }
    stopScrolling();
    if (!animated || !UIView::areAnimationsEnabled() || offset == offset_) {
        applyOffset(offset);
        return;
    }
    auto tween = std::make_shared<Tween>(Tween{offset_, offset});
    tween_ = tween;
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
    UIAnimator::shared().addCustomAnimation(
        kAnimatedScrollSeconds, UIViewAnimationCurveEaseInOut,
        [weak, tween](double t) {
            auto self = weak.lock();
            if (!self || tween->cancelled) return;
            self->applyOffset(UIScrollOffset{tween->from.x + (tween->to.x - tween->from.x) * t,
                                             tween->from.y + (tween->to.y - tween->from.y) * t});
        },
        [weak, tween](bool) {
            auto self = weak.lock();
            if (self && self->tween_ == tween) self->tween_.reset();
        });
}

void UIScrollView::stopScrolling()
{
    if (tween_) {
        tween_->cancelled = true;
        tween_.reset();
    }
    decelerating_ = false;
}

void UIScrollView::applyOffset(UIScrollOffset offset)
{
    bool moved = offset != offset_;
    offset_ = offset;
    double oldOrigin = originY_;
    if (std::fabs(offset.y - originY_) > kRebaseDistance) originY_ = offset.y;
    CGPoint origin = CGPointMake(static_cast<CGFloat>(offset.x), static_cast<CGFloat>(offset.y - originY_));
    applying_ = true;
    UIView::setBounds(CGRect{origin, bounds().size});
    applying_ = false;
    if (originY_ != oldOrigin) {
        previousOriginY_ = oldOrigin;
        contentOriginDidChange();
    }
    if (moved) scrollViewDidScroll();
}

void UIScrollView::contentOriginDidChange()
{
    auto shift = static_cast<CGFloat>(previousOriginY_ - originY_);
    auto children = subviews();
    for (const auto& child : children) {
        CGRect f = child->frame();
        child->setFrame(CGRectOffset(f, 0, shift));
    }
}

void UIScrollView::setBounds(CGRect bounds)
{
    if (applying_) {
        UIView::setBounds(bounds);
        return;
    }
    // Code that moves the bounds origin moves the offset (relative to the base).
    if (bounds.size != frame().size) UIView::setBounds(CGRect{UIView::bounds().origin, bounds.size});
    if (!std::isfinite(bounds.origin.x) || !std::isfinite(bounds.origin.y)) return;
    if (bounds.origin != UIView::bounds().origin) {
        stopScrolling();
        applyOffset(UIScrollOffset{bounds.origin.x, originY_ + bounds.origin.y});
    }
}

void UIScrollView::boundsSizeDidChange(CGSize oldSize)
{
    UIView::boundsSizeDidChange(oldSize);
    clampIfIdle();
}

void UIScrollView::clampIfIdle()
{
    if (tracking_ || dragging_ || decelerating_ || tween_) return;
    UIScrollOffset c = clamped(offset_);
    if (c != offset_) applyOffset(c);
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated)
{
    CGRect r = CGRectStandardize(rect);
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
        return;
    CGSize size = bounds().size;
    UIScrollOffset target = offset_;
    auto axis = [](double current, double lo, double length, double visible) {
        double hi = lo + length;
        // A rectangle taller than the view shows its start.
        if (lo < current || length > visible) return lo;
        if (hi > current + visible) return hi - visible;
        return current;
    };
    target.x = axis(offset_.x, r.origin.x, r.size.width, size.width);
    target.y = axis(offset_.y, originY_ + r.origin.y, r.size.height, size.height);
    target = clamped(target);
    if (target != offset_) setExactContentOffset(target, animated);
}

void UIScrollView::setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
void UIScrollView::setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
void UIScrollView::setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }

bool UIScrollView::shouldBeginDragWithTranslation(CGPoint translation)
{
    return (canScrollVertically() && std::fabs(translation.y) > kDragSlop) ||
           (canScrollHorizontally() && std::fabs(translation.x) > kDragSlop);
}
