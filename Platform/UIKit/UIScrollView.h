#pragma once
// A view whose bounds origin is the offset of a larger content: scrolled by dragging (with
// inertia and rubber-banded edges), by the wheel and the touchpad, and by keys. Its indicators
// show while it scrolls and fade after; with the pointer near its right edge the vertical one
// becomes a scrollbar, a wider thumb on a track, to drag, or to click the track beside the thumb
// for a page up or down, as desktop lists offer.
//
// The offset is kept exactly, as doubles. The float bounds that subviews and drawing see are that
// offset taken relative to contentOriginY(), a base the view moves now and then to stay near the
// visible area: content far down (a table of 100,000 rows) is placed at (exact y - contentOriginY())
// so every frame stays small. When the base moves, contentOriginDidChange() re-places the content.
// The base and the bounds origin are on whole device pixels of the main screen (the nearest to the
// exact offset), so that every scroll, a fractional one too, moves the pixels already drawn.

#include "UIGeometry.h"
#include "UIView.h"

#include <memory>
#include <optional>
#include <vector>

class CADisplayLink;
class NSTimer;

struct UIScrollOffset {
    double x = 0;
    double y = 0;
    friend bool operator==(const UIScrollOffset&, const UIScrollOffset&) = default;
};

class UIScrollView : public UIView {
public:
    UIScrollView();
    ~UIScrollView() override;
    static std::shared_ptr<UIScrollView> initWithFrame(CGRect frame);

    // The content's size in points. The exact height is a double (a float cannot count half
    // points beyond 4,194,304); contentSize() rounds it to a float.
    CGSize contentSize() const;
    void setContentSize(CGSize size);
    double exactContentHeight() const { return contentHeight_; }
    void setExactContentSize(double width, double height);

    // The offset of the content's top-left corner from the bounds' top-left corner, as floats
    // (exact only while it is small) and exactly. Setting it does not clamp (as on the phone);
    // the user's scrolling stays in range, and a content or size change pulls an offset that is
    // out of range back in while nothing scrolls. An animated change is a view animation (0.3 s,
    // ease in and out: UIAnimator finishes it with the others); the user's scrolling runs on a
    // display link of its own.
    CGPoint contentOffset() const;
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    UIScrollOffset exactContentOffset() const { return offset_; }
    void setExactContentOffset(UIScrollOffset offset);
    void setExactContentOffset(UIScrollOffset offset, bool animated);
    // The exact content y that bounds y = 0 stands for.
    double contentOriginY() const { return originY_; }

    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets);
    // The range the user's scrolling keeps the offset in (the insets included).
    UIScrollOffset minimumContentOffset() const;
    UIScrollOffset maximumContentOffset() const;

    // Scrolls as little as needed to show the rectangle (in bounds coordinates, that is relative
    // to contentOriginY), within the scrollable range.
    void scrollRectToVisible(CGRect rect, bool animated);

    // The user's touch is down on the content (tracking), and has moved it (dragging); after the
    // release the content coasts (decelerating) until it settles.
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // Past an edge the content follows by the rubber band and springs back; without bouncing it
    // stops at the edge. Content that fits scrolls (and bounces) only with alwaysBounce….
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }

    // Hooks for subclasses.
    // After every change of the offset, during animations and deceleration too.
    virtual void scrollViewDidScroll() {}
    // Asked once the touch has moved past the slop (translation from the press, in points): true
    // makes the scroll view take the touch. The default: true once the translation passes the
    // slop along an axis that can scroll.
    virtual bool shouldBeginDragWithTranslation(CGPoint translation);
    // The base (contentOriginY) moved, and the bounds origin with it. The default moves every
    // subview along, with the frame animations in flight, so that content placed once stays
    // where it was and keeps moving as it did; subclasses that place their subviews from exact
    // positions re-place them after it.
    virtual void contentOriginDidChange();

    // The distance (points) a touch travels before it is a drag.
    static constexpr CGFloat kDragSlop = 8;
    // What one Up or Down key scrolls; a page is the visible height less one line.
    static constexpr double kLineHeight = 40;

    void setBounds(CGRect bounds) override;

    // Input: drags (claimed from descendants past the slop), the wheel and the touchpad, keys.
    // Horizontal wheel deltas the content cannot take (it is not wider than the view) and the
    // deltas of a scroll view that cannot scroll go on up the responder chain; a subclass that
    // wants them first (a row's two-finger swipe) overrides scrollWheel and calls this one for
    // the rest.
    bool interceptTouch(UITouch& touch, const UIEvent& event) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void scrollWheel(const UIEvent& event) override;
    void keyDown(const UIKey& key) override;

    // The scroll indicators' views: subviews kept in front, made when the user first scrolls
    // (none before), shown while the user scrolls.
    std::shared_ptr<UIView> verticalScrollIndicator() const;
    std::shared_ptr<UIView> horizontalScrollIndicator() const;

    // The pointer over the view without a press (its place in the view's coordinates), or gone
    // from it (none). Near the right edge of a view that scrolls vertically, the scrollbar shows
    // and stays until the pointer moves away (or a drag on it ends away from it), then fades.
    void pointerHovered(std::optional<CGPoint> location);
    bool isScrollbarShown() const { return scrollbarShown_; }
    // The scrollbar's track and thumb in the view's coordinates (empty while it does not show).
    CGRect scrollbarTrackRect() const;
    CGRect scrollbarThumbRect() const;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;
    void didAddSubview(UIView* subview) override;
    // Whether a press at the point (the view's coordinates) is the scrollbar's.
    virtual bool scrollbarTakesPress(CGPoint location) const;

private:
    class Indicator;
    struct Tween;
    // What one axis does between frames.
    struct Motion {
        enum Kind { None, Coast, Spring, Glide } kind = None;
        double velocity = 0;  // points a second, of the offset
        double from = 0;      // a glide's start, end, start time and length
        double to = 0;
        double start = 0;
        double duration = 0;
        UIViewAnimationCurve curve = UIViewAnimationCurveEaseOut;
    };
    struct Sample {
        double time;
        CGPoint location;
    };

    bool canScrollVertically() const;
    bool canScrollHorizontally() const;
    bool canScroll(int axis) const;
    double lowerBound(int axis) const;
    double upperBound(int axis) const;
    double dimension(int axis) const;
    // Where a pointer-driven position ends up past the edges (the rubber band), and back.
    double banded(int axis, double raw) const;
    double unbanded(int axis, double value) const;
    UIScrollOffset clamped(UIScrollOffset offset) const;

    // Moves the offset (rebasing if it strays far from the base) and tells the subclass.
    void applyOffset(UIScrollOffset offset);
    void stopMotion();
    // A press begins, on the content or the scrollbar: motion and a wheel's settling stop, and the
    // press tracks from here (stoppedMotion: it stopped content that was moving).
    void beginPress(bool stoppedMotion);
    void cancelTween();
    bool isMoving() const;
    void startGlide(int axis, double target, double seconds, UIViewAnimationCurve curve);
    // A glide by delta on top of the one running (wheel notches and keys stack), within range.
    void glideBy(int axis, double delta);
    void glideTo(int axis, double target);
    void ensureDisplayLink();
    void step(double now, double dt);
    void settleIfIdle();
    void clampIfIdle();
    void springBackIfNeeded(double vx, double vy);

    // Touches.
    bool trackBegan(const UITouch& touch);
    bool trackMoved(const UITouch& touch);
    void trackEnded(const UITouch& touch, bool cancelled);
    void beginDrag(CGPoint anchor);
    void addSample(const UITouch& touch);
    CGPoint releaseVelocity(double releaseTime) const;

    // Indicators: shown (and no fade pending) from now on.
    void showIndicators();
    bool nearScrollbar(CGPoint location) const;
    void setScrollbarShown(bool shown);
    bool scrollbarPressBegan(const UITouch& touch);
    void userDidScroll();
    void ensureIndicators();
    void layoutIndicators();
    void scheduleIndicatorFade();

    double contentWidth_ = 0;
    double contentHeight_ = 0;
    UIScrollOffset offset_{};
    double originY_ = 0;
    double previousOriginY_ = 0;
    UIEdgeInsets contentInset_{};
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool scrollEnabled_ = true;
    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool applying_ = false;

    Motion motion_[2];
    std::shared_ptr<CADisplayLink> link_;
    double lastStepTime_ = 0;
    std::shared_ptr<Tween> tween_;
    std::shared_ptr<NSTimer> preciseTimer_;
    std::shared_ptr<NSTimer> fadeTimer_;
    std::optional<double> fadeStart_;
    bool indicatorsShown_ = false;
    std::shared_ptr<Indicator> indicators_[2];
    std::shared_ptr<UIView> scrollbarTrack_;
    bool scrollbarShown_ = false;
    // The pointer's last place over the view, while hovering.
    std::optional<CGPoint> hoverLocation_;
    // A press on the scrollbar's thumb drags it from where it was taken (the window's y and the
    // offset then); one on its track pages.
    bool scrollbarPressing_ = false;
    bool scrollbarDragging_ = false;
    double scrollbarGrabY_ = 0;
    double scrollbarGrabOffset_ = 0;

    // The touch being tracked: where it was pressed, where the drag took hold, the offset (before
    // the rubber band) there, and its recent positions for the release velocity.
    bool pressStoppedMotion_ = false;
    CGPoint pressLocation_{};
    CGPoint anchor_{};
    UIScrollOffset anchorRaw_{};
    std::vector<Sample> samples_;
};
