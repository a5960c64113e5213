#include "UIFrameLoop.h"

#include "CADisplayLink.h"
#include "Canvas.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UIWindow.h"

#include <algorithm>

namespace {
bool isRunning(const std::shared_ptr<CADisplayLink>& link) { return link && link->isValid() && !link->isPaused(); }
}  // namespace

UIFrameLoop::UIFrameLoop(UIApplication* application) : application_(application) {}

UIFrameLoop::~UIFrameLoop() { invalidateTimersAndDisplayLinks(); }

UIFrameLoop& UIFrameLoop::current()
{
    if (auto application = UIApplication::sharedApplication()) return application->frameLoop();
    static UIFrameLoop processLoop;
    return processLoop;
}

void UIFrameLoop::fireTimers(double now) { runLoop_.fireDueTimers(now); }

void UIFrameLoop::tick(double now)
{
    fireTimers(now);
    runDisplayLinks(now);
    animator_.tick();
    if (application_) application_->deliverPendingInput();
}

CGRect UIFrameLoop::draw(Canvas& canvas)
{
    if (!application_ || application_->isTerminating()) return CGRectZero;
    // The window draws what is dirty, or all of it into a canvas it did not draw the last frame into.
    CGRect drawn = CGRectZero;
    if (auto window = application_->keyWindow()) drawn = window->renderInto(canvas);
    if (auto host = application_->host()) host->setWindowTitle(application_->windowTitle());
    return drawn;
}

CGRect UIFrameLoop::runFrame(double now, Canvas& canvas)
{
    tick(now);
    return draw(canvas);
}

std::optional<double> UIFrameLoop::nextWakeTime() const
{
    std::optional<double> wake = runLoop_.nextTimerFireDate();
    bool inputWaits = application_ && application_->hasPendingInput() && !isTransitionInProgress();
    if (inputWaits || hasRunningDisplayLinks() || animator_.hasRunningAnimations()) {
        double now = UIAnimationClock::now();
        wake = wake ? std::min(*wake, now) : now;
    }
    return wake;
}

void UIFrameLoop::invalidateTimersAndDisplayLinks()
{
    runLoop_.invalidateAllTimers();
    displayLinks_.clear();
}

void UIFrameLoop::runDisplayLinks(double now)
{
    std::erase_if(displayLinks_, [](const std::weak_ptr<CADisplayLink>& weak) {
        auto link = weak.lock();
        return !link || !link->isValid();
    });
    // A snapshot, still weak: handlers may make, drop or invalidate links, this one included,
    // and a link its owner dropped in an earlier handler does not run.
    auto snapshot = displayLinks_;
    for (const auto& weak : snapshot) {
        auto link = weak.lock();
        if (isRunning(link)) link->runFrame(now);
    }
}

bool UIFrameLoop::hasRunningDisplayLinks() const
{
    return std::any_of(displayLinks_.begin(), displayLinks_.end(), [](const auto& weak) { return isRunning(weak.lock()); });
}

void UIFrameLoop::endTransition()
{
    if (transitionDepth_ > 0) --transitionDepth_;
}

void UIFrameLoop::endPlatformMove()
{
    if (platformMoveDepth_ > 0) --platformMoveDepth_;
}
