#pragma once
// The frame: what runs, in order, each time a host shows a new picture, and what it needs
// between frames. One per application (UIApplication::frameLoop), holding the application's
// scheduled timers (its run loop, NSRunLoop::mainRunLoop() while the application is the shared
// one), its display links, its view animations and whether a screen is sliding in or out.
//
// A frame, runFrame(now, canvas):
//   1. tick: the due timers fire, then every running display link, then the animations step
//      (views settle, completions of finished blocks run);
//   2. queued input: keys and text that waited for a slide go to the screen in place;
//   3. layout: layoutSubviews where it was asked for, in the key window;
//   4. draw: what is dirty, into the canvas that holds the last frame (all of it when the canvas
//      is new or resized, or was not the last one drawn into);
//   5. title: the host is told the window's title (the top screen's).
// The window host paces frames (at most one a display refresh), pumps events and presents what
// was drawn; the headless harness runs the same frames on a manual clock into a canvas it keeps.

#include "CGGeometry.h"
#include "NSRunLoop.h"
#include "UIAnimator.h"

#include <memory>
#include <optional>
#include <vector>

class CADisplayLink;
class Canvas;
class UIApplication;

class UIFrameLoop {
public:
    // A loop for the application (none: the process's own, for views used without one).
    explicit UIFrameLoop(UIApplication* application = nullptr);
    ~UIFrameLoop();
    UIFrameLoop(const UIFrameLoop&) = delete;
    UIFrameLoop& operator=(const UIFrameLoop&) = delete;

    // The shared application's loop; with none, the process's own.
    static UIFrameLoop& current();

    // One frame at `now` (UIAnimationClock seconds), drawing into the canvas: the rectangle drawn
    // (in points; empty when nothing was dirty, the key window is gone or the application is
    // terminating).
    CGRect runFrame(double now, Canvas& canvas);
    // Step 1 and 2 alone (a host with nothing to draw into).
    void tick(double now);
    // Steps 3 to 5 alone: the picture of the moment, without time going on.
    CGRect draw(Canvas& canvas);
    // Only the due timers, for a host woken between frames by a timer's fire date.
    void fireTimers(double now);
    // When the host should wake next: the earliest timer's fire date, or now while a display
    // link or an animation runs or input waits that a frame would deliver (the host makes that its
    // next frame); none when nothing is due, and the host sleeps until input.
    std::optional<double> nextWakeTime() const;
    // Invalidates every timer and forgets every display link, running none (an application's run
    // is over: their blocks may refer to what is already gone).
    void invalidateTimersAndDisplayLinks();

    NSRunLoop& runLoop() { return runLoop_; }
    UIAnimator& animator() { return animator_; }
    const UIAnimator& animator() const { return animator_; }

    // Display links (CADisplayLink adds and runs them): held weakly.
    void addDisplayLink(const std::shared_ptr<CADisplayLink>& link) { displayLinks_.push_back(link); }
    void runDisplayLinks(double now);
    bool hasRunningDisplayLinks() const;

    // A screen sliding in or out (UIViewController's transitions), and the platform's own moves
    // of screens between hierarchies.
    void beginTransition() { ++transitionDepth_; }
    void endTransition();
    bool isTransitionInProgress() const { return transitionDepth_ > 0; }
    void beginPlatformMove() { ++platformMoveDepth_; }
    void endPlatformMove();
    bool isPlatformMoving() const { return platformMoveDepth_ > 0; }

private:
    UIApplication* application_;
    NSRunLoop runLoop_;
    UIAnimator animator_;
    std::vector<std::weak_ptr<CADisplayLink>> displayLinks_;
    int transitionDepth_ = 0;
    int platformMoveDepth_ = 0;
};
