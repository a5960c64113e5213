#pragma once
// One finger (or the mouse pointer while a button is down), from press to release.

#include "CGGeometry.h"
#include "NSObject.h"

#include <memory>

class UIView;
class UIWindow;

enum UITouchPhase { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseStationary, UITouchPhaseEnded, UITouchPhaseCancelled };

class UITouch : public NSObject {
public:
    UITouch() = default;

    UITouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    // The view the press landed on; it keeps the touch until release, unless an ancestor claims
    // it (UIView::interceptTouch) or it is redirected (UIWindow::redirectTouch).
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // In the coordinates of view (the window's when none).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint locationInWindow() const { return location_; }

    // Set by the window as the touch goes.
    void update(UITouchPhase phase, CGPoint windowLocation, double timestamp);
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    void setTapCount(int count) { tapCount_ = count; }

private:
    UITouchPhase phase_ = UITouchPhaseBegan;
    double timestamp_ = 0;
    int tapCount_ = 1;
    CGPoint location_{};
    CGPoint previousLocation_{};
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
};
