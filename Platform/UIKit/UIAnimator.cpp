#include "UIAnimator.h"

#include "UIFrameLoop.h"

#include "UIAnimationClock.h"
#include "UIView.h"

#include <algorithm>

double UIViewAnimationCurveValue(UIViewAnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case UIViewAnimationCurveEaseIn: return t * t * t;
    case UIViewAnimationCurveEaseOut: {
        double u = 1 - t;
        return 1 - u * u * u;
    }
    case UIViewAnimationCurveLinear: return t;
    case UIViewAnimationCurveEaseInOut:
    default:
        // Slow at both ends, like the platform's ease-in-out.
        return t < 0.5 ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    }
}

UIAnimator& UIAnimator::shared() { return UIFrameLoop::current().animator(); }

void UIAnimator::registerView(const std::shared_ptr<UIView>& view)
{
    if (!view) return;
    for (const auto& w : views_)
        if (w.lock() == view) return;
    views_.push_back(view);
}

void UIAnimator::groupAnimationEnded(const std::shared_ptr<Group>& group, bool finished)
{
    if (!group) return;
    if (!finished) group->anyInterrupted = true;
    if (group->running > 0) --group->running;
    // Completions never run inside the setter that interrupted an animation: the next tick calls them.
    if (group->running == 0 && group->closed) pendingGroups_.push_back(group);
}

void UIAnimator::closeGroup(const std::shared_ptr<Group>& group)
{
    group->closed = true;
    if (group->running == 0) pendingGroups_.push_back(group);
}

void UIAnimator::addCustomAnimation(double duration, UIViewAnimationCurve curve, std::function<void(double)> step,
                                    std::function<void(bool)> completion)
{
    customs_.push_back(Custom{UIAnimationClock::now(), std::max(0.0, duration), curve, std::move(step), std::move(completion)});
}

bool UIAnimator::hasRunningAnimations() const { return !views_.empty() || !customs_.empty() || !pendingGroups_.empty(); }

void UIAnimator::tick() { settle(false); }

void UIAnimator::finishAll()
{
    // Completions may start further animations (a transition's second half); finish those too,
    // but stop a chain that never ends.
    for (int round = 0; round < 64 && hasRunningAnimations(); ++round) settle(true);
}

void UIAnimator::settle(bool finishNow)
{
    double now = UIAnimationClock::now();

    auto views = std::move(views_);
    views_.clear();
    for (const auto& weak : views) {
        auto view = weak.lock();
        if (!view) continue;
        // Each view marks dirty the union of where it was drawn and where it is drawn now.
        if (view->stepAnimations(now, finishNow)) registerView(view);
    }

    auto customs = std::move(customs_);
    customs_.clear();
    std::vector<Custom> done;
    for (auto& c : customs) {
        double t = c.duration > 0 ? (now - c.start) / c.duration : 1;
        if (finishNow || t >= 1) {
            if (c.step) c.step(1);
            done.push_back(std::move(c));
        } else {
            if (c.step) c.step(UIViewAnimationCurveValue(c.curve, t));
            customs_.push_back(std::move(c));
        }
    }
    // Steps may have added customs of their own (pushed onto customs_ already).

    auto groups = std::move(pendingGroups_);
    pendingGroups_.clear();
    for (auto& c : done)
        if (c.completion) c.completion(true);
    for (auto& g : groups)
        if (g->completion) {
            auto completion = std::move(g->completion);
            completion(!g->anyInterrupted);
        }
}

