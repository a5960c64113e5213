#pragma once
// A window on a manual animation clock, and views that record what reaches them.

#include "Canvas.h"
#include "PixelTestSupport.h"
#include "UIAnimationClock.h"
#include "CADisplayLink.h"
#include "NSRunLoop.h"
#include "UIAnimator.h"
#include "UIApplication.h"
#include "UIEvent.h"
#include "UITouch.h"
#include "UIView.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mirelda::test {

// Input a view received, in order ("began", "moved", "ended", "cancelled", "scroll", "key", "text").
class RecordingView : public UIView {
public:
    std::vector<std::string> log;
    int layoutCount = 0;
    bool acceptsFocus = false;
    // When false, touches skip the log and go to UIView's own handlers, which hand them up the
    // responder chain.
    bool handlesTouches = true;

    void touchesBegan(const UITouchSet& t, const UIEvent& e) override
    {
        if (!record("began", t)) UIView::touchesBegan(t, e);
    }
    void touchesMoved(const UITouchSet& t, const UIEvent& e) override
    {
        if (!record("moved", t)) UIView::touchesMoved(t, e);
    }
    void touchesEnded(const UITouchSet& t, const UIEvent& e) override
    {
        if (!record("ended", t)) UIView::touchesEnded(t, e);
    }
    void touchesCancelled(const UITouchSet& t, const UIEvent& e) override
    {
        if (!record("cancelled", t)) UIView::touchesCancelled(t, e);
    }
    void scrollWheel(const UIEvent& event) override
    {
        // The cast drops any fraction, so a delta of 30.7 logs "scroll 30".
        log.push_back("scroll " + std::to_string(int(event.scrollingDelta().y)));
    }
    void keyDown(const UIKey& key) override { log.push_back("key " + std::to_string(int(key.code))); }
    void insertText(const std::string& text) override { log.push_back("text " + text); }
    bool canBecomeFirstResponder() const override { return acceptsFocus; }
    void layoutSubviews() override { ++layoutCount; }

    CGPoint lastLocation{};

private:
    bool record(const char* what, const UITouchSet& t)
    {
        // Returning false before logging is what makes the caller fall back to UIView.
        if (!handlesTouches) return false;
        log.push_back(what);
        // Only the first touch of the set gives the location; an empty set is still logged but
        // leaves the old location.
        if (!t.empty()) lastLocation = (*t.begin())->locationInView(this);
        return true;
    }
};

inline UIKey key(UIKey::Code code)
{
    UIKey k;
    k.code = code;
    return k;
}

template <typename T = RecordingView>
std::shared_ptr<T> makeView(CGRect frame)
{
    // The view is already owned by a shared_ptr when its setup runs.
    auto view = std::make_shared<T>();
    view->setupWithFrame(frame);
    return view;
}

// A 320 x 480 window on a manual clock, in an application of its own: its timers, display links
// and animations start from nothing and go with it.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = std::make_shared<UIApplication>();
        UIApplication::setSharedApplication(application);
        UIAnimationClock::setManualTimeForTesting(1000.0);
        UIView::setAnimationsEnabled(true);
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        application->frameLoop().invalidateTimersAndDisplayLinks();
        UIApplication::setSharedApplication(nullptr);
        application.reset();
        UIAnimationClock::setManualTimeForTesting(std::nullopt);
    }

    // Taps (press and release) at a point of the window.
    void tap(CGPoint p)
    {
        window->sendTouch(UITouchPhaseBegan, p, time);
        window->sendTouch(UITouchPhaseEnded, p, time + 0.05);
        // The next tap begins a second later: 10 and 10.05, then 11 and 11.05.
        time += 1;
    }

    void advance(double seconds)
    {
        // The clock moves first so that the tick sees the new time.
        UIAnimationClock::advance(seconds);
        UIAnimator::shared().tick();
    }

    std::shared_ptr<UIApplication> application;
    std::shared_ptr<UIWindow> window;
    double time = 10;
};

}  // namespace mirelda::test
