#pragma once
// The root of a view tree: takes the host's input and dispatches it, keeps the first responder,
// and renders what changed into a canvas.

#include "Canvas.h"
#include "UIEvent.h"
#include "UIKey.h"
#include "UITouch.h"
#include "UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIScrollView;

// Posted by a window (the object) after its first responder changed.
extern const char* const UIWindowFirstResponderDidChangeNotification;

class UIWindow : public UIView {
public:
    UIWindow() = default;
    static std::shared_ptr<UIWindow> initWithFrame(CGRect frame);

    // The desktop window that shows it: the host opens it at preferredSize (points; zero: this
    // window's own size), lets it shrink no further than minimumSize (zero: the host's own small
    // minimum), and, where it has a frameAutosaveName, remembers its size, place and maximised
    // state under that name for the next run (empty: it opens anew each time).
    CGSize preferredSize() const { return preferredSize_; }
    void setPreferredSize(CGSize size) { preferredSize_ = size; }
    CGSize minimumSize() const { return minimumSize_; }
    void setMinimumSize(CGSize size) { minimumSize_ = size; }
    const std::string& frameAutosaveName() const { return frameAutosaveName_; }
    void setFrameAutosaveName(std::string name) { frameAutosaveName_ = std::move(name); }

    // Becomes the key window and shows; UIApplication::keyWindow() reads it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<UIWindow> keyWindow();
    static std::vector<std::shared_ptr<UIWindow>> visibleWindows();
    // Called when a window becomes key or visible and whenever a window gains dirty content
    // (the application asks its host to redraw). One observer; the application sets it.
    static void setChangeObserver(std::function<void()> observer);

    // Input from the host, in points in window coordinates. A press hit-tests and captures the
    // view it lands on; moves and the release go to that view, even outside it. Each phase is
    // first offered to the view's ancestors (UIView::interceptTouch), nearest first; one that
    // claims it takes the touch over from there on.
    // The first responder sees each press first and may send it elsewhere or nowhere
    // (UIView::focusedViewWillDeliverPress): a click elsewhere ends the editing of text.
    void sendTouch(UITouchPhase phase, CGPoint location, double timestamp);
    // To the view under the pointer, then up its responder chain. Precise deltas are a
    // touchpad's (followed one to one), the others a wheel's notches (animated).
    void sendScroll(CGPoint location, CGPoint delta, bool precise = false, bool invertedFromDevice = false);
    // A right click: a menu shown closes, then the view under the point hears contextMenuRequested.
    void sendContextClick(CGPoint location);
    // A middle click: a menu shown closes, then the view under the point hears
    // pastePrimarySelectionRequested.
    void sendMiddleClick(CGPoint location);
    // The pointer moving without a press (none: it left the window): the scroll view under it
    // hears where (pointerHovered), one it left hears that it went.
    void sendPointerMotion(std::optional<CGPoint> location);
    // To the first responder, then up its chain; with none, to the top visible screen (the modal
    // one if any, else a navigation controller's top screen), then up its chain.
    void sendKey(const UIKey& key);
    // The screen a key starts at when no view has the focus; none when no screen shows.
    std::shared_ptr<UIResponder> topVisibleScreen() const;
    // A window titled by its top visible screen.
    UIAccessibilityDescription accessibilityDescription() const override;
    void sendText(const std::string& utf8);
    void sendMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength);
    std::shared_ptr<UIResponder> firstResponder() const { return firstResponder_.lock(); }
    // The captured view of the touch in progress, if any.
    std::shared_ptr<UIView> touchedView() const;
    // A view that decides a press is its gesture (a scroll view seeing a drag, a row seeing a
    // swipe) takes the touch over: the view that had it is told it was cancelled, and the moves
    // and the release go to view from now on.
    void redirectTouch(const std::shared_ptr<UIView>& view);

    // Rendering. dirtyRect is in points, window coordinates.
    bool needsDisplay() const;
    CGRect dirtyRect() const;
    // The dirty area as the few separate rectangles the next render draws (a scroll's revealed
    // strip at the bottom and its pinned header at the top are two, not the area between them).
    const std::vector<CGRect>& dirtyRects() const { return dirty_; }
    // Lays out what needs it, draws (only the dirty part when the canvas holds the last frame)
    // with presentation values, and clears the dirty state. Returns the redrawn rect in points.
    CGRect renderInto(Canvas& canvas);

    // For views: the first responder changes (the application's text input follows), the dirty
    // area grows.
    bool makeFirstResponder(const std::shared_ptr<UIResponder>& responder);
    void invalidateRect(CGRect windowRect);
    // A view's visible rectangle (window points) scrolled by delta: at the next render the pixels
    // already drawn there move along and only what the move reveals, and what was dirty, is drawn.
    void scrollRect(CGRect windowRect, CGPoint delta);
    void subtreeNeedsLayout() { layoutPending_ = true; notifyChange(); }
    // The application.
    std::shared_ptr<UIResponder> nextResponder() const override;
    // Keys nobody nearer on the chain took end here: the window's own key commands, then Tab and
    // Shift-Tab move the focus to the next or previous view (in tree order) that can become first
    // responder; any other key goes on to the application.
    void keyDown(const UIKey& key) override;
    // The view it focuses is scrolled into view in every scroll view around it.
    void focusNextResponder(bool backwards);
    // Scrolls each enabled scroll view around the view (nearest first, animated) as little as
    // shows the view with a small margin.
    static void scrollIntoView(UIView& view);
    // True while focusNextResponder(true) hands the focus to a view, so that a view with steps
    // of its own (a date picker's parts) can start at its last one.
    bool isMovingFocusBackwards() const { return movingFocusBackwards_; }

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    CGSize preferredSize_{};
    CGSize minimumSize_{};
    std::string frameAutosaveName_;
    friend class UIView;
    void notifyChange();
    static void addDirtyRect(std::vector<CGRect>& region, CGRect rect);
    // The first responder changed or went: the application's text input follows.
    void firstResponderDidChange();
    UIEvent touchEvent(double timestamp) const;
    // Offers the touch's current phase to the ancestors of its view; true when one claimed it.
    bool offerTouchToAncestors(const std::shared_ptr<UITouch>& touch, const UIEvent& event);
    // Tells the view that had the touch it lost it (the touch reads as cancelled meanwhile).
    static void cancelTouchOf(const std::shared_ptr<UIView>& view, UITouch& touch, const UIEvent& event);

    std::weak_ptr<UIResponder> firstResponder_;
    std::shared_ptr<UITouch> touch_;
    // The scroll view the pointer was last over.
    std::weak_ptr<UIScrollView> hovered_;
    std::vector<CGRect> dirty_;
    struct PendingScroll {
        CGRect rect;
        CGPoint delta;
    };
    std::vector<PendingScroll> pendingScrolls_;
    bool layoutPending_ = true;
    const Canvas* lastCanvas_ = nullptr;
    std::uint64_t lastGeneration_ = 0;
    double lastTapTime_ = -1;
    CGPoint lastTapLocation_{};
    int lastTapCount_ = 0;
    bool movingFocusBackwards_ = false;
};
