#include "NSRunLoop.h"

#include "NSTimer.h"

#include <algorithm>

namespace {
NSRunLoop* installedMainRunLoop = nullptr;
}  // namespace

NSRunLoop& NSRunLoop::mainRunLoop()
{
    if (installedMainRunLoop) return *installedMainRunLoop;
    static NSRunLoop processLoop;
    return processLoop;
}

void NSRunLoop::setMainRunLoop(NSRunLoop* loop) { installedMainRunLoop = loop; }

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer)
{
    // invalidate() returns early on an invalid timer, so one added here would never be removed.
    if (!timer || !timer->isValid()) return;
    if (std::find(timers_.begin(), timers_.end(), timer) != timers_.end()) return;
    timers_.push_back(timer);
}

void NSRunLoop::removeTimer(const NSTimer* timer)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [timer](const auto& t) { return t.get() == timer; });
    // This may release the last reference and destroy the timer, so NSTimer::invalidate() touches
    // no member after the call.
    if (it != timers_.end()) timers_.erase(it);
}

std::size_t NSRunLoop::fireDueTimers(double now)
{
    // Shared ownership keeps each timer alive through fireAt(), even when invalidate() erases it
    // from timers_.
    std::vector<std::shared_ptr<NSTimer>> due;
    for (const auto& timer : timers_)
        if (timer->fireDate() <= now) due.push_back(timer);
    if (due.empty()) return 0;
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->fireDate() < b->fireDate(); });
    std::size_t fired = 0;
    for (const auto& timer : due) {
        // An earlier block may have invalidated this one or moved it later.
        if (!timer->isValid() || timer->fireDate() > now) continue;
        timer->fireAt(now);
        ++fired;
    }
    return fired;
}

std::optional<double> NSRunLoop::nextTimerFireDate() const
{
    std::optional<double> next;
    for (const auto& timer : timers_)
        if (!next || timer->fireDate() < *next) next = timer->fireDate();
    return next;
}

void NSRunLoop::invalidateAllTimers()
{
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& timer : timers) timer->invalidate();
}
