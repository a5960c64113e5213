#pragma once
// An input event as the responders see it: its type, time and the touches it concerns, or for a
// scroll the wheel's or touchpad's delta.

#include "CGGeometry.h"

#include <memory>
#include <set>

class UITouch;
class UIView;

enum UIEventType { UIEventTypeTouches, UIEventTypeMotion, UIEventTypeScroll, UIEventTypeKey };

class UIEvent {
public:
    UIEvent(UIEventType type, double timestamp, std::set<std::shared_ptr<UITouch>> touches = {})
        : type_(type), timestamp_(timestamp), touches_(std::move(touches)) {}
    // A scroll at a point of the window. Delta in points: positive y moves the content up (as a
    // finger dragging upward would), positive x moves it left. Precise deltas are a touchpad's,
    // to follow one to one; the others are a wheel's notches, to animate. invertedFromDevice: the
    // desktop's natural scrolling turned the delta against the fingers' (or the wheel's) motion.
    static UIEvent scrollEvent(double timestamp, CGPoint locationInWindow, CGPoint delta, bool precise,
                               bool invertedFromDevice = false)
    {
        UIEvent event(UIEventTypeScroll, timestamp);
        event.location_ = locationInWindow;
        event.scrollingDelta_ = delta;
        event.precise_ = precise;
        event.invertedFromDevice_ = invertedFromDevice;
        return event;
    }

    UIEventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    const std::set<std::shared_ptr<UITouch>>& allTouches() const { return touches_; }
    std::set<std::shared_ptr<UITouch>> touchesForView(const UIView* view) const;

    // Scroll events only (zero for the others).
    CGPoint scrollingDelta() const { return scrollingDelta_; }
    bool hasPreciseScrollingDeltas() const { return precise_; }
    // Content follows scrollingDelta as it is (natural scrolling included); a control whose value
    // the wheel steps (a date's part) goes with the device's own direction, undoing the inversion.
    bool isDirectionInvertedFromDevice() const { return invertedFromDevice_; }
    CGPoint scrollingDeltaFromDevice() const
    {
        return invertedFromDevice_ ? CGPointMake(-scrollingDelta_.x, -scrollingDelta_.y) : scrollingDelta_;
    }
    CGPoint locationInWindow() const { return location_; }

private:
    UIEventType type_;
    double timestamp_;
    std::set<std::shared_ptr<UITouch>> touches_;
    CGPoint location_{};
    CGPoint scrollingDelta_{};
    bool precise_ = false;
    bool invertedFromDevice_ = false;
};
