#include "UIScrollView.h"

#include "CADisplayLink.h"
#include "NSClassRegistry.h"
#include "NSLog.h"
#include "NSTimer.h"
#include "UINibProperties.h"
#include "UIAnimationClock.h"
#include "UIEvent.h"
#include "UIScreen.h"
#include "UITouch.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIScrollView, UIView);
MIRELDA_REGISTER_PROPERTIES(UIScrollView, rows)
{
    using namespace UINibDecode;
    rows.property("contentSize", size, &UIScrollView::setContentSize)
        .property("contentInset", insets, &UIScrollView::setContentInset)
        .property("scrollEnabled", boolean, &UIScrollView::setScrollEnabled)
        .property("showsVerticalScrollIndicator", boolean, &UIScrollView::setShowsVerticalScrollIndicator)
        .property("showsHorizontalScrollIndicator", boolean, &UIScrollView::setShowsHorizontalScrollIndicator)
        .property("bounces", boolean, &UIScrollView::setBounces)
        .property("alwaysBounceVertical", boolean, &UIScrollView::setAlwaysBounceVertical)
        .property("alwaysBounceHorizontal", boolean, &UIScrollView::setAlwaysBounceHorizontal);
}

namespace {
// The bounds origin stays within this distance of the base: a float there steps by 1/2048 point.
constexpr double kRebaseDistance = 4096;
// Programmatic animated scrolls, and the short glides of wheel notches and keys.
constexpr double kAnimatedScrollSeconds = 0.3;
constexpr double kGlideSeconds = 0.18;
// Coasting: the velocity keeps this share of itself each millisecond, and stops below kStopSpeed
// (points a second). A release is never read as faster than kMaxSpeed.
constexpr double kDecelerationRate = 0.998;
constexpr double kStopSpeed = 5;
constexpr double kMaxSpeed = 8000;
// Bounces and spring-backs are a critically damped spring of this rate (1/s); they settle when
// nearer than kSettleDistance at less than kSettleSpeed.
constexpr double kSpringRate = 14;
constexpr double kSettleDistance = 0.5;
constexpr double kSettleSpeed = 20;
// The release velocity is the pointer's over this last stretch of the drag.
constexpr double kVelocityWindow = 0.1;
// A touchpad's overscroll springs back this long after its last delta (SDL does not tell when the
// fingers lift); the indicators fade this long after scrolling stops, over the fade's length.
constexpr double kPreciseSettleDelay = 0.1;
constexpr double kIndicatorFadeDelay = 0.5;
constexpr double kIndicatorFadeSeconds = 0.25;
constexpr CGFloat kIndicatorThickness = 3;
constexpr CGFloat kIndicatorMargin = 2;
constexpr CGFloat kIndicatorMinLength = 20;
constexpr CGFloat kIndicatorBandedMinLength = 6;
// The scrollbar the vertical indicator becomes with the pointer this near the right edge.
constexpr CGFloat kScrollbarThickness = 8;
constexpr CGFloat kScrollbarHoverWidth = 16;

// The nearest whole device pixel of the main screen, in points; halves round up on both sides
// of zero, so the offset relative to the base lands on the pixel the whole offset does.
double onDevicePixels(double points)
{
    double scale = UIScreen::mainScreen().scale();
    if (!(scale > 0)) return points;
    return std::floor(points * scale + 0.5) / scale;
}

}  // namespace

// A programmatic animated scroll, until a newer scroll or the user's input cancels it.
struct UIScrollView::Tween {
    bool cancelled = false;
};

namespace {
bool isFinite(UIScrollOffset o) { return std::isfinite(o.x) && std::isfinite(o.y); }
double& component(UIScrollOffset& o, int axis) { return axis == 0 ? o.x : o.y; }
CGFloat component(CGPoint p, int axis) { return axis == 0 ? p.x : p.y; }

// The rubber band: x points past the edge show as this much, never more than d.
double rubberBand(double x, double d) { return d > 0 ? (1 - 1 / (x * 0.55 / d + 1)) * d : 0; }
double inverseRubberBand(double y, double d)
{
    if (d <= 0) return 0;
    y = std::min(y, d * 0.999);
    return (1 / (1 - y / d) - 1) * d / 0.55;
}
}  // namespace

// A thin rounded dark bar, proportional to the visible share of the content.
class UIScrollView::Indicator : public UIView {
public:
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        painter.fillRoundedRect(b, std::min(b.size.width, b.size.height) / 2, Color{0, 0, 0, 0.45});
    }
};

// The scrollbar's track: a faint groove behind its thumb.
class ScrollbarTrack : public UIView {
public:
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        CGFloat radius = std::min(b.size.width, b.size.height) / 2;
        painter.fillRoundedRect(b, radius, Color{0, 0, 0, 0.10});
        painter.strokeRoundedRect(CGRectInset(b, 0.5f, 0.5f), radius, Color{0, 0, 0, 0.18}, 1);
    }
};

// What scrolls out of the bounds is not drawn, so a scroll only redraws the view itself.
UIScrollView::UIScrollView() { setClipsToBounds(true); }

UIScrollView::~UIScrollView()
{
    if (link_) link_->invalidate();
    if (preciseTimer_) preciseTimer_->invalidate();
    if (fadeTimer_) fadeTimer_->invalidate();
}

std::shared_ptr<UIScrollView> UIScrollView::initWithFrame(CGRect frame)
{
    auto view = std::make_shared<UIScrollView>();
    view->setupWithFrame(frame);
    return view;
}

void UIScrollView::ensureIndicators()
{
    if (indicators_[0]) return;
    scrollbarTrack_ = std::make_shared<ScrollbarTrack>();
    scrollbarTrack_->setupWithFrame(CGRectZero);
    scrollbarTrack_->setUserInteractionEnabled(false);
    scrollbarTrack_->setAlpha(0);
    addSubview(scrollbarTrack_);
    for (auto& indicator : indicators_) {
        indicator = std::make_shared<Indicator>();
        indicator->setupWithFrame(CGRectZero);
        indicator->setUserInteractionEnabled(false);
        indicator->setAlpha(0);
        addSubview(indicator);
    }
}

std::shared_ptr<UIView> UIScrollView::verticalScrollIndicator() const { return indicators_[1]; }
std::shared_ptr<UIView> UIScrollView::horizontalScrollIndicator() const { return indicators_[0]; }

void UIScrollView::didAddSubview(UIView* subview)
{
    UIView::didAddSubview(subview);
    // The indicators (and the scrollbar's track under them) stay above the content.
    if (!indicators_[1] || subview == indicators_[0].get() || subview == indicators_[1].get() || subview == scrollbarTrack_.get())
        return;
    bringSubviewToFront(scrollbarTrack_);
    for (const auto& indicator : indicators_) bringSubviewToFront(indicator);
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
    if (indicatorsShown_) layoutIndicators();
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

double UIScrollView::lowerBound(int axis) const
{
    return -static_cast<double>(axis == 0 ? contentInset_.left : contentInset_.top);
}

double UIScrollView::upperBound(int axis) const
{
    double extent = axis == 0 ? contentWidth_ + contentInset_.right : contentHeight_ + contentInset_.bottom;
    return std::max(lowerBound(axis), extent - dimension(axis));
}

double UIScrollView::dimension(int axis) const { return axis == 0 ? bounds().size.width : bounds().size.height; }

UIScrollOffset UIScrollView::minimumContentOffset() const { return UIScrollOffset{lowerBound(0), lowerBound(1)}; }
UIScrollOffset UIScrollView::maximumContentOffset() const { return UIScrollOffset{upperBound(0), upperBound(1)}; }

UIScrollOffset UIScrollView::clamped(UIScrollOffset o) const
{
    return UIScrollOffset{std::clamp(o.x, lowerBound(0), upperBound(0)), std::clamp(o.y, lowerBound(1), upperBound(1))};
}

bool UIScrollView::canScroll(int axis) const
{
    bool always = axis == 0 ? alwaysBounceHorizontal_ : alwaysBounceVertical_;
    return always || upperBound(axis) > lowerBound(axis);
}

bool UIScrollView::canScrollVertically() const { return canScroll(1); }
bool UIScrollView::canScrollHorizontally() const { return canScroll(0); }

double UIScrollView::banded(int axis, double raw) const
{
    double lo = lowerBound(axis), hi = upperBound(axis);
    if (!bounces_) return std::clamp(raw, lo, hi);
    if (raw < lo) return lo - rubberBand(lo - raw, dimension(axis));
    if (raw > hi) return hi + rubberBand(raw - hi, dimension(axis));
    return raw;
}

double UIScrollView::unbanded(int axis, double value) const
{
    double lo = lowerBound(axis), hi = upperBound(axis);
    if (value < lo) return lo - inverseRubberBand(lo - value, dimension(axis));
    if (value > hi) return hi + inverseRubberBand(value - hi, dimension(axis));
    return value;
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
    stopMotion();
    if (!animated || !UIView::areAnimationsEnabled() || offset == offset_) {
        applyOffset(offset);
        // A drag in progress goes on from here.
        if (dragging_) beginDrag(anchor_);
        return;
    }
    // An animation like the views' own (finished with them, as a transition's end does), not
    // motion of the user's.
    auto tween = std::make_shared<Tween>();
    tween_ = tween;
    UIScrollOffset from = offset_;
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
    UIAnimator::shared().addCustomAnimation(
        kAnimatedScrollSeconds, UIViewAnimationCurveEaseInOut,
        [weak, tween, from, offset](double t) {
            auto self = weak.lock();
            if (!self || tween->cancelled) return;
            self->applyOffset(t >= 1 ? offset
                                     : UIScrollOffset{from.x + (offset.x - from.x) * t, from.y + (offset.y - from.y) * t});
        },
        [weak, tween](bool) {
            auto self = weak.lock();
            if (!self || self->tween_ != tween) return;
            self->tween_.reset();
            self->settleIfIdle();
        });
}

void UIScrollView::applyOffset(UIScrollOffset offset)
{
    bool moved = offset != offset_;
    offset_ = offset;
    double oldOrigin = originY_;
    // What is drawn sits on whole device pixels (the offset itself stays exact): a fractional
    // scroll then moves the pixels already drawn by whole pixels too, instead of redrawing.
    if (std::fabs(offset.y - originY_) > kRebaseDistance) originY_ = onDevicePixels(offset.y);
    CGPoint origin = CGPointMake(static_cast<CGFloat>(onDevicePixels(offset.x)),
                                 static_cast<CGFloat>(onDevicePixels(offset.y - originY_)));
    applying_ = true;
    // A scroll moves the pixels already drawn where it can, and draws only what it reveals.
    scrollBoundsOriginTo(origin);
    applying_ = false;
    if (originY_ != oldOrigin) {
        previousOriginY_ = oldOrigin;
        contentOriginDidChange();
    }
    if (indicatorsShown_) layoutIndicators();
    if (moved) scrollViewDidScroll();
}

void UIScrollView::contentOriginDidChange()
{
    auto shift = static_cast<CGFloat>(previousOriginY_ - originY_);
    auto children = subviews();
    for (const auto& child : children) {
        if (child == indicators_[0] || child == indicators_[1]) continue;
        child->moveFrameKeepingAnimation(CGRectOffset(child->frame(), 0, shift));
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
    if (bounds.origin != UIView::bounds().origin)
        setExactContentOffset(UIScrollOffset{bounds.origin.x, originY_ + bounds.origin.y});
}

void UIScrollView::boundsSizeDidChange(CGSize oldSize)
{
    UIView::boundsSizeDidChange(oldSize);
    clampIfIdle();
    if (indicatorsShown_) layoutIndicators();
}

void UIScrollView::clampIfIdle()
{
    if (tracking_ || isMoving()) return;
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
    auto axis = [](double current, double lo, double length, double visible) {
        double hi = lo + length;
        // A rectangle longer than the view shows its start.
        if (lo < current || length > visible) return lo;
        if (hi > current + visible) return hi - visible;
        return current;
    };
    UIScrollOffset target{axis(offset_.x, r.origin.x, r.size.width, size.width),
                          axis(offset_.y, originY_ + r.origin.y, r.size.height, size.height)};
    target = clamped(target);
    if (target != offset_) setExactContentOffset(target, animated);
}

void UIScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    if (!enabled && (tracking_ || isMoving())) {
        tracking_ = dragging_ = false;
        stopMotion();
        clampIfIdle();
    }
}

void UIScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    showsVerticalIndicator_ = shows;
    if (indicatorsShown_) layoutIndicators();
}

void UIScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    showsHorizontalIndicator_ = shows;
    if (indicatorsShown_) layoutIndicators();
}

// ---- motion ---------------------------------------------------------------------------------

bool UIScrollView::isMoving() const
{
    return tween_ || motion_[0].kind != Motion::None || motion_[1].kind != Motion::None;
}

void UIScrollView::cancelTween()
{
    if (!tween_) return;
    tween_->cancelled = true;
    tween_.reset();
}

void UIScrollView::stopMotion()
{
    cancelTween();
    motion_[0] = Motion{};
    motion_[1] = Motion{};
    decelerating_ = false;
}

void UIScrollView::ensureDisplayLink()
{
    if (link_) return;
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
    link_ = CADisplayLink::displayLinkWithHandler([weak](CADisplayLink& link) {
        auto self = weak.lock();
        if (!self) {
            link.invalidate();
            return;
        }
        // From the previous frame, or on the first from when the motion began (a release's
        // coasting starts at the release, not a frame later).
        double now = link.timestamp();
        double dt = std::max(0.0, now - self->lastStepTime_);
        self->lastStepTime_ = now;
        self->step(now, dt);
    });
    lastStepTime_ = UIAnimationClock::now();
}

void UIScrollView::startGlide(int axis, double target, double seconds, UIViewAnimationCurve curve)
{
    cancelTween();
    double current = component(offset_, axis);
    if (target == current) {
        motion_[axis] = Motion{};
        return;
    }
    Motion m;
    m.kind = Motion::Glide;
    m.from = current;
    m.to = target;
    m.start = UIAnimationClock::now();
    m.duration = seconds;
    m.curve = curve;
    motion_[axis] = m;
    ensureDisplayLink();
}

void UIScrollView::glideTo(int axis, double target)
{
    target = std::clamp(target, lowerBound(axis), upperBound(axis));
    if (!UIView::areAnimationsEnabled()) {
        cancelTween();
        motion_[axis] = Motion{};
        UIScrollOffset o = offset_;
        component(o, axis) = target;
        applyOffset(o);
        settleIfIdle();
        return;
    }
    startGlide(axis, target, kGlideSeconds, UIViewAnimationCurveEaseOut);
}

void UIScrollView::glideBy(int axis, double delta)
{
    const Motion& m = motion_[axis];
    // A glide under way is extended from its target; anything else starts from where the content is.
    double base = m.kind == Motion::Glide ? m.to : std::clamp(component(offset_, axis), lowerBound(axis), upperBound(axis));
    glideTo(axis, base + delta);
}

void UIScrollView::step(double now, double dt)
{
    UIScrollOffset next = offset_;
    for (int axis = 0; axis < 2; ++axis) {
        Motion& m = motion_[axis];
        double& value = component(next, axis);
        double lo = lowerBound(axis), hi = upperBound(axis);
        switch (m.kind) {
        case Motion::None: break;
        case Motion::Glide: {
            double t = m.duration > 0 ? (now - m.start) / m.duration : 1;
            if (t >= 1) {
                value = m.to;
                m = Motion{};
            } else {
                value = m.from + (m.to - m.from) * UIViewAnimationCurveValue(m.curve, std::max(0.0, t));
            }
            break;
        }
        case Motion::Coast: {
            // v(t) = v0 r^t (t in ms): the distance over dt is the integral of that.
            double ms = dt * 1000;
            double decay = std::pow(kDecelerationRate, ms);
            double k = -std::log(kDecelerationRate);
            value += m.velocity / 1000 * (1 - decay) / k;
            m.velocity *= decay;
            if (value < lo || value > hi) {
                if (bounces_) {
                    m.kind = Motion::Spring;  // past the edge: the spring takes the speed and brings it back
                } else {
                    value = std::clamp(value, lo, hi);
                    m = Motion{};
                }
            } else if (std::fabs(m.velocity) < kStopSpeed) {
                m = Motion{};
            }
            break;
        }
        case Motion::Spring: {
            double edge = std::clamp(value, lo, hi);
            double x0 = value - edge, v0 = m.velocity, w = kSpringRate;
            double e = std::exp(-w * dt);
            double x = (x0 + (v0 + w * x0) * dt) * e;
            m.velocity = (v0 - w * (v0 + w * x0) * dt) * e;
            value = edge + x;
            if (std::fabs(x) < kSettleDistance && std::fabs(m.velocity) < kSettleSpeed) {
                value = edge;
                m = Motion{};
            }
            break;
        }
        }
    }
    applyOffset(next);

    if (fadeStart_) {
        double t = (now - *fadeStart_) / kIndicatorFadeSeconds;
        double alpha = std::clamp(1 - t, 0.0, 1.0);
        for (const auto& indicator : indicators_)
            if (indicator) indicator->setAlpha(indicator->alpha() > 0 ? alpha : 0);
        if (t >= 1) {
            fadeStart_.reset();
            indicatorsShown_ = false;
        }
    }
    if (!isMoving()) settleIfIdle();
    // Nothing left to move or fade: the link stops, and with it the frames.
    if (!isMoving() && !fadeStart_ && link_) {
        link_->invalidate();
        link_.reset();
    }
}

void UIScrollView::settleIfIdle()
{
    if (tracking_ || isMoving()) return;
    decelerating_ = false;
    if (indicatorsShown_ && !fadeStart_ && !(preciseTimer_ && preciseTimer_->isValid())) scheduleIndicatorFade();
}

void UIScrollView::springBackIfNeeded(double vx, double vy)
{
    for (int axis = 0; axis < 2; ++axis) {
        double value = component(offset_, axis), v = axis == 0 ? vx : vy;
        bool outside = value < lowerBound(axis) || value > upperBound(axis);
        Motion m;
        if (outside && bounces_) {
            m.kind = Motion::Spring;
            m.velocity = v;
        } else if (canScroll(axis) && std::fabs(v) >= kStopSpeed) {
            m.kind = Motion::Coast;
            m.velocity = v;
        }
        motion_[axis] = m;
    }
    if (isMoving()) {
        decelerating_ = true;
        ensureDisplayLink();
    } else {
        clampIfIdle();
        settleIfIdle();
    }
}

// ---- touches --------------------------------------------------------------------------------

bool UIScrollView::shouldBeginDragWithTranslation(CGPoint translation)
{
    return (canScrollVertically() && std::fabs(translation.y) > kDragSlop) ||
           (canScrollHorizontally() && std::fabs(translation.x) > kDragSlop);
}

void UIScrollView::addSample(const UITouch& touch)
{
    double now = touch.timestamp();
    samples_.push_back(Sample{now, touch.locationInView(nullptr)});
    // Keep the last stretch, and one sample before it to measure from.
    while (samples_.size() > 2 && samples_[1].time < now - kVelocityWindow) samples_.erase(samples_.begin());
}

CGPoint UIScrollView::releaseVelocity(double releaseTime) const
{
    if (samples_.size() < 2) return CGPointZero;
    // From the last sample before the final stretch: a pointer that stood still before the
    // release measures over the pause, and has no speed left.
    std::size_t i = 0;
    while (i < samples_.size() && samples_[i].time < releaseTime - kVelocityWindow) ++i;
    if (i > 0) --i;
    const Sample& first = samples_[i];
    const Sample& last = samples_.back();
    double dt = last.time - first.time;
    if (dt <= 0) return CGPointZero;
    auto speed = [&](int axis) {
        double v = -(component(last.location, axis) - component(first.location, axis)) / dt;
        return std::clamp(v, -kMaxSpeed, kMaxSpeed);
    };
    return CGPointMake(static_cast<CGFloat>(speed(0)), static_cast<CGFloat>(speed(1)));
}

void UIScrollView::beginDrag(CGPoint anchor)
{
    anchor_ = anchor;
    anchorRaw_ = UIScrollOffset{unbanded(0, offset_.x), unbanded(1, offset_.y)};
    dragging_ = true;
}

bool UIScrollView::trackBegan(const UITouch& touch)
{
    if (!scrollEnabled_) return false;
    // A press on the scrollbar is its own: no row under it sees it.
    if (scrollbarTakesPress(touch.locationInView(this))) return scrollbarPressBegan(touch);
    bool wasMoving = isMoving();
    beginPress(wasMoving);
    pressLocation_ = touch.locationInView(nullptr);
    addSample(touch);
    // A press on moving content stops it and is the scroll view's: no tap reaches a row.
    return wasMoving;
}

bool UIScrollView::trackMoved(const UITouch& touch)
{
    if (!tracking_) return false;
    if (scrollbarPressing_) {
        if (!scrollbarDragging_) return true;
        // The thumb follows the pointer along the track: its travel is the content's.
        double travel = std::max(1.0, static_cast<double>(scrollbarTrackRect().size.height - scrollbarThumbRect().size.height));
        double lo = lowerBound(1), hi = upperBound(1);
        double y = std::clamp(scrollbarGrabOffset_ + (touch.locationInView(nullptr).y - scrollbarGrabY_) * (hi - lo) / travel, lo, hi);
        if (y != offset_.y) {
            applyOffset(UIScrollOffset{offset_.x, y});
            userDidScroll();
        }
        return true;
    }
    addSample(touch);
    CGPoint location = touch.locationInView(nullptr);
    if (!dragging_) {
        CGPoint translation = CGPointMake(location.x - pressLocation_.x, location.y - pressLocation_.y);
        // A press that stopped the content drags from where it was pressed; a drag claimed from
        // a descendant takes hold where it passed the slop, so the content does not jump.
        if (pressStoppedMotion_)
            beginDrag(pressLocation_);
        else if (shouldBeginDragWithTranslation(translation))
            beginDrag(location);
        else
            return false;
    }
    UIScrollOffset next = offset_;
    for (int axis = 0; axis < 2; ++axis) {
        if (!canScroll(axis)) continue;
        double raw = component(anchorRaw_, axis) - (component(location, axis) - component(anchor_, axis));
        component(next, axis) = banded(axis, raw);
    }
    if (next != offset_) {
        applyOffset(next);
        userDidScroll();
    }
    return true;
}

void UIScrollView::trackEnded(const UITouch& touch, bool cancelled)
{
    if (!tracking_) return;
    if (scrollbarPressing_) {
        if (scrollbarDragging_ && !cancelled) trackMoved(touch);
        scrollbarPressing_ = scrollbarDragging_ = false;
        tracking_ = false;
        // Released away from it, the scrollbar goes; the pointer is where the release was.
        CGPoint at = touch.locationInView(this);
        hoverLocation_ = at;
        setScrollbarShown(nearScrollbar(at));
        settleIfIdle();
        return;
    }
    // The release's place counts as the drag's last move.
    if (dragging_ && !cancelled) trackMoved(touch);
    bool owned = dragging_ || pressStoppedMotion_;
    CGPoint v = owned && !cancelled ? releaseVelocity(touch.timestamp()) : CGPointZero;
    tracking_ = false;
    dragging_ = false;
    pressStoppedMotion_ = false;
    samples_.clear();
    springBackIfNeeded(canScroll(0) ? v.x : 0, canScroll(1) ? v.y : 0);
}

bool UIScrollView::interceptTouch(UITouch& touch, const UIEvent&)
{
    switch (touch.phase()) {
    case UITouchPhaseBegan: return trackBegan(touch);
    case UITouchPhaseMoved:
    case UITouchPhaseStationary: return trackMoved(touch);
    case UITouchPhaseEnded: trackEnded(touch, false); return false;
    case UITouchPhaseCancelled: trackEnded(touch, true); return false;
    }
    return false;
}

namespace {
// The touch, when it is this view's own (pressed on it, or claimed by it); phases of a touch a
// descendant holds that pass up the responder chain were already seen through interceptTouch.
const UITouch* ownTouch(const UITouchSet& touches, const UIView* view)
{
    for (const auto& t : touches)
        if (t->view().get() == view) return t.get();
    return nullptr;
}
}  // namespace

void UIScrollView::touchesBegan(const UITouchSet& touches, const UIEvent&)
{
    if (auto touch = ownTouch(touches, this)) trackBegan(*touch);
}

void UIScrollView::touchesMoved(const UITouchSet& touches, const UIEvent&)
{
    if (auto touch = ownTouch(touches, this)) trackMoved(*touch);
}

void UIScrollView::touchesEnded(const UITouchSet& touches, const UIEvent&)
{
    if (auto touch = ownTouch(touches, this)) trackEnded(*touch, false);
}

void UIScrollView::touchesCancelled(const UITouchSet& touches, const UIEvent&)
{
    if (auto touch = ownTouch(touches, this)) trackEnded(*touch, true);
}

// ---- wheel and keys -------------------------------------------------------------------------

void UIScrollView::scrollWheel(const UIEvent& event)
{
    CGPoint delta = event.scrollingDelta();
    // Horizontal deltas count only where the content is wider than the view.
    bool horizontal = upperBound(0) > lowerBound(0) && delta.x != 0;
    bool vertical = canScrollVertically() && delta.y != 0;
    bool mostlyHorizontal = std::fabs(delta.x) > std::fabs(delta.y);
    // A wheel while the pointer holds the content changes nothing.
    if (tracking_ && scrollEnabled_) return;
    if (!scrollEnabled_ || (mostlyHorizontal && !horizontal) || !(horizontal || vertical)) {
        UIView::scrollWheel(event);
        return;
    }
    bool axes[2] = {horizontal, vertical};
    if (event.hasPreciseScrollingDeltas()) {
        // The touchpad: one to one, past the edge by the rubber band; a spring-back once it rests.
        cancelTween();
        UIScrollOffset next = offset_;
        for (int axis = 0; axis < 2; ++axis) {
            if (!axes[axis]) continue;
            motion_[axis] = Motion{};
            double raw = unbanded(axis, component(offset_, axis)) + component(delta, axis);
            component(next, axis) = banded(axis, raw);
        }
        decelerating_ = false;
        applyOffset(next);
        userDidScroll();
        std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
        if (preciseTimer_) preciseTimer_->invalidate();
        preciseTimer_ = NSTimer::scheduledTimerWithTimeInterval(kPreciseSettleDelay, false, [weak](NSTimer&) {
            auto self = weak.lock();
            if (!self) return;
            self->preciseTimer_.reset();
            if (!self->tracking_ && !self->isMoving()) self->springBackIfNeeded(0, 0);
        });
        return;
    }
    // Notches glide, and a notch during a glide extends it.
    for (int axis = 0; axis < 2; ++axis)
        if (axes[axis]) glideBy(axis, component(delta, axis));
    userDidScroll();
}

void UIScrollView::keyDown(const UIKey& key)
{
    bool plain = !key.control && !key.alt && !key.meta;
    if (!plain || !scrollEnabled_ || !canScrollVertically()) {
        UIView::keyDown(key);
        return;
    }
    double page = std::max(kLineHeight, dimension(1) - contentInset_.top - contentInset_.bottom - kLineHeight);
    switch (key.code) {
    case UIKey::Up: glideBy(1, -kLineHeight); break;
    case UIKey::Down: glideBy(1, kLineHeight); break;
    case UIKey::PageUp: glideBy(1, -page); break;
    case UIKey::PageDown: glideBy(1, page); break;
    case UIKey::Space: glideBy(1, key.shift ? -page : page); break;
    case UIKey::Home: glideTo(1, lowerBound(1)); break;
    case UIKey::End: glideTo(1, upperBound(1)); break;
    default: UIView::keyDown(key); return;
    }
    userDidScroll();
}

// ---- indicators -----------------------------------------------------------------------------

void UIScrollView::showIndicators()
{
    if (fadeTimer_) {
        fadeTimer_->invalidate();
        fadeTimer_.reset();
    }
    fadeStart_.reset();
    indicatorsShown_ = true;
    ensureIndicators();
}

void UIScrollView::userDidScroll()
{
    showIndicators();
    layoutIndicators();
    settleIfIdle();
}

void UIScrollView::layoutIndicators()
{
    CGRect b = bounds();
    for (int axis = 0; axis < 2; ++axis) {
        auto& indicator = indicators_[axis];
        if (!indicator) continue;
        bool shows = axis == 0 ? showsHorizontalIndicator_ : showsVerticalIndicator_;
        double lo = lowerBound(axis), hi = upperBound(axis), value = component(offset_, axis);
        if (axis == 1 && scrollbarTrack_) scrollbarTrack_->setAlpha(0);
        if (!shows || !indicatorsShown_ || hi <= lo) {
            indicator->setAlpha(0);
            continue;
        }
        // The track runs along the far edge, inside the insets, leaving the corner to the other bar.
        double insetLead = axis == 0 ? contentInset_.left : contentInset_.top;
        double insetTrail = axis == 0 ? contentInset_.right : contentInset_.bottom;
        double track = dimension(axis) - insetLead - insetTrail - 2 * kIndicatorMargin - kIndicatorThickness;
        if (track <= kIndicatorBandedMinLength) {
            indicator->setAlpha(0);
            continue;
        }
        double visible = dimension(axis) - insetLead - insetTrail;
        double extent = (axis == 0 ? contentWidth_ : contentHeight_);
        double length = std::max<double>(kIndicatorMinLength, track * visible / std::max(extent, visible));
        // In the rubber band the bar shrinks by what is pulled past the edge.
        double over = value < lo ? lo - value : value > hi ? value - hi : 0;
        length = std::clamp(length - over, static_cast<double>(kIndicatorBandedMinLength), track);
        double fraction = std::clamp((value - lo) / (hi - lo), 0.0, 1.0);
        double along = insetLead + kIndicatorMargin + fraction * (track - length);
        bool scrollbar = axis == 1 && scrollbarShown_;
        CGFloat thickness = scrollbar ? kScrollbarThickness : kIndicatorThickness;
        double across = (axis == 0 ? b.size.height : b.size.width) - kIndicatorMargin - thickness;
        CGPoint origin = axis == 0 ? CGPointMake(static_cast<CGFloat>(along), static_cast<CGFloat>(across))
                                   : CGPointMake(static_cast<CGFloat>(across), static_cast<CGFloat>(along));
        CGSize size = axis == 0 ? CGSizeMake(static_cast<CGFloat>(length), kIndicatorThickness)
                                : CGSizeMake(thickness, static_cast<CGFloat>(length));
        indicator->setFrame(CGRect{CGPointMake(b.origin.x + origin.x, b.origin.y + origin.y), size});
        indicator->setAlpha(1);
        if (scrollbar) {
            scrollbarTrack_->setFrame(CGRectMake(b.origin.x + static_cast<CGFloat>(across),
                                                 b.origin.y + static_cast<CGFloat>(insetLead + kIndicatorMargin), thickness,
                                                 static_cast<CGFloat>(track)));
            scrollbarTrack_->setAlpha(1);
        }
    }
}

bool UIScrollView::nearScrollbar(CGPoint location) const
{
    CGRect b = bounds();
    bool scrolls = scrollEnabled_ && showsVerticalIndicator_ && upperBound(1) > lowerBound(1);
    // At the right edge, or the left one right to left, where the indicators stand mirrored.
    bool atEdge = isLaidOutRightToLeft()
                      ? location.x >= CGRectGetMinX(b) && location.x <= CGRectGetMinX(b) + kScrollbarHoverWidth
                      : location.x >= CGRectGetMaxX(b) - kScrollbarHoverWidth && location.x <= CGRectGetMaxX(b);
    return scrolls && atEdge && location.y >= b.origin.y + contentInset_.top &&
           location.y <= CGRectGetMaxY(b) - contentInset_.bottom;
}

void UIScrollView::pointerHovered(std::optional<CGPoint> location)
{
    hoverLocation_ = location;
    // A press on the scrollbar decides at its release.
    if (scrollbarPressing_) return;
    setScrollbarShown(location && nearScrollbar(*location));
}

void UIScrollView::setScrollbarShown(bool shown)
{
    if (shown == scrollbarShown_) return;
    scrollbarShown_ = shown;
    if (shown) showIndicators();
    layoutIndicators();
    if (!shown) scheduleIndicatorFade();
}

CGRect UIScrollView::scrollbarTrackRect() const
{
    return scrollbarShown_ && scrollbarTrack_ && scrollbarTrack_->alpha() > 0
               ? convertRectFromView(scrollbarTrack_->bounds(), scrollbarTrack_.get())
               : CGRectZero;
}

CGRect UIScrollView::scrollbarThumbRect() const
{
    return scrollbarShown_ && indicators_[1] && indicators_[1]->alpha() > 0
               ? convertRectFromView(indicators_[1]->bounds(), indicators_[1].get())
               : CGRectZero;
}

bool UIScrollView::scrollbarTakesPress(CGPoint location) const
{
    return scrollbarShown_ && nearScrollbar(location) && !CGRectIsEmpty(scrollbarTrackRect());
}

void UIScrollView::beginPress(bool stoppedMotion)
{
    stopMotion();
    if (preciseTimer_) {
        preciseTimer_->invalidate();
        preciseTimer_.reset();
    }
    tracking_ = true;
    dragging_ = false;
    pressStoppedMotion_ = stoppedMotion;
    samples_.clear();
}

bool UIScrollView::scrollbarPressBegan(const UITouch& touch)
{
    beginPress(false);
    scrollbarPressing_ = true;
    CGPoint at = touch.locationInView(this);
    CGRect thumb = scrollbarThumbRect();
    if (at.y >= CGRectGetMinY(thumb) && at.y <= CGRectGetMaxY(thumb)) {
        // The thumb: dragged from where it was taken.
        scrollbarDragging_ = true;
        scrollbarGrabY_ = touch.locationInView(nullptr).y;
        scrollbarGrabOffset_ = offset_.y;
    } else {
        // The track beside it: a page towards the press.
        double page = std::max(kLineHeight, dimension(1) - contentInset_.top - contentInset_.bottom - kLineHeight);
        glideBy(1, at.y < CGRectGetMinY(thumb) ? -page : page);
        userDidScroll();
    }
    return true;
}

void UIScrollView::scheduleIndicatorFade()
{
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeTimer_.reset();
    // The scrollbar stays while the pointer is near it.
    if (scrollbarShown_) return;
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(weak_from_this().lock());
    fadeTimer_ = NSTimer::scheduledTimerWithTimeInterval(kIndicatorFadeDelay, false, [weak](NSTimer&) {
        auto self = weak.lock();
        if (!self) return;
        self->fadeTimer_.reset();
        self->fadeStart_ = UIAnimationClock::now();
        self->ensureDisplayLink();
    });
}
